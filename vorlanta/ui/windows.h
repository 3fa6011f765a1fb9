#pragma once
// The trainee station's windows: the main dialog, the information window with the teacher's
// messages, the about box and the score-sheet viewer. Texts from records and files are GBK and
// are decoded here, shown as plain text (no markup).

#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kestro::vorlanta::ui {

// Main dialog (dialog 102): menu bar, picture, the exercise's name (static 1004) and two fixed
// texts. Minimising or closing only hides it, unless onCloseRequested is set (no notification
// area to come back from): then closing asks it, and minimising and Escape keep the window.
class CVorlanta30Dlg : public QDialog {
    Q_OBJECT
public:
    explicit CVorlanta30Dlg(QWidget* parent = nullptr);
    QMenuBar* menuBar() const { return menuBar_; }
    void SetNameText(const std::string& gbk);
    QString nameText() const { return name_->text(); }
    // Widens the window so that every top-level menu of the bar shows.
    void FitMenuBar();
    std::function<void()> onCloseRequested;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void reject() override; // Escape hides as well

private:
    QMenuBar* menuBar_ = nullptr;
    QLabel* name_ = nullptr;
};

// Information window (dialog 144): list box 1001 with the teacher's messages.
class CInforDlg : public QDialog {
    Q_OBJECT
public:
    explicit CInforDlg(QWidget* parent = nullptr);
    void SetTitle(const std::string& gbk);
    void SetLines(const std::vector<std::string>& gbkLines);
    QListWidget* list() const { return list_; }

private:
    QListWidget* list_ = nullptr;
};

// The question at an exercise's start: the trainee's name, number and organisation for the
// score sheet.
class TraineeDlg : public QDialog {
    Q_OBJECT
public:
    TraineeDlg(const QString& name, const QString& number, const QString& organisation,
               QWidget* parent = nullptr);
    QString name() const;
    QString number() const;
    QString organisation() const;

private:
    class QLineEdit* name_ = nullptr;
    class QLineEdit* number_ = nullptr;
    class QLineEdit* organisation_ = nullptr;
};

// The about box (dialog 100).
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

// Shows a GBK text file ("notepad mark.txt" where no viewer is set).
class SheetViewer : public QDialog {
    Q_OBJECT
public:
    explicit SheetViewer(QWidget* parent = nullptr);
    // Reads and shows the file; false when it cannot be read.
    bool Load(const std::filesystem::path& file);
    QString text() const { return text_->toPlainText(); }

private:
    QPlainTextEdit* text_ = nullptr;
};

} // namespace kestro::vorlanta::ui
