#pragma once
// The faceplates: small modal windows through which the trainee operates one control element.
// Each works on the element's record in the station client's local copy, changes it at once
// and sends the operation through the client, so the station shows the change before the
// engine's next refresh confirms it. The record is looked up by its number on every use: a new
// download may replace the tables while a faceplate is open.

#include <optional>

#include <QDialog>
#include <QTimer>

#include "link/station_client.h"
#include "torq/faceplates/faceplate_math.h"
#include "torq/screens/screen_binding.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace kestro::torq {

// Sends an operation of element `index` through the client (which applies it to its copy);
// false when it was refused. A connection that has ended refuses every operation, with a box.
bool SendOperation(link::StationClient& client, int index, const Operation& op);
// Greys the buttons and input fields of a faceplate while the client has no connection.
void GreyWhenEngineGone(QWidget& faceplate, const link::StationClient& client);

// Opens the faceplate of a bound element modally: regulator, gauge, manual operator or switch.
void OpenFaceplate(link::StationClient& client, const BoundElement& element, QWidget* parent);
// Makes the faceplate of a bound element, not yet shown; nullptr for an element without one.
// `description` (UTF-8) is shown by the faceplates of manual operators and switches, whose
// records carry none.
QDialog* MakeFaceplate(link::StationClient& client, const BoundElement& element, QWidget* parent,
                       const QString& description = {});
// Where a window of `size` (its frame included) goes beside `element`, both in global
// coordinates, within `bounds`: right of the element, else left of it, else below, else
// above, each as close to the element's middle as the bounds allow. When none fits it goes on
// the side with the most room, still beside the element, so that it never covers it.
QPoint PlaceBeside(const QRect& element, const QSize& size, const QRect& bounds);
// The size of a window with its frame: the frame's own where the window has one, else the
// title bar and borders of a usual desktop frame added.
QSize FrameSize(const QWidget& window);

// Panel input box (dialog 136): types a regulator's set value or output, or a manual value.
class CPanolInputDlg : public QDialog {
    Q_OBJECT
public:
    CPanolInputDlg(link::StationClient& client, int index, PanelTarget target,
                   QWidget* parent = nullptr);
    // The button steps (+0.01 / -0.01) and the typed number; false when the element is gone
    // or the text is no number.
    bool Step(float step);
    bool TakeTyped();
    QLineEdit* field() const { return field_; }

    void accept() override;
    void reject() override; // the close button takes the typed number too

private:
    RegRecord* Reg();
    ManuRecord* Man();
    void ShowValue();

    link::StationClient& client_;
    int index_;
    PanelTarget target_;
    QLineEdit* field_ = nullptr;
};

// Mode selector (dialog 201): MAN, AUT or CAS; a choice closes it.
class CManDlg : public QDialog {
    Q_OBJECT
public:
    CManDlg(const QString& regulatorName, QWidget* parent = nullptr);
    std::optional<link::RegMode> choice() const { return choice_; }
    void Choose(link::RegMode mode);

private:
    std::optional<link::RegMode> choice_;
};

// Regulator faceplate (dialog 189).
class CRegDlg : public QDialog {
    Q_OBJECT
public:
    CRegDlg(link::StationClient& client, int index, QWidget* parent = nullptr);
    // Step buttons 1029 +0.005, 1030 -0.005, 1031 +0.05, 1025 -0.05.
    void StepButton(float step);
    void ApplyMode(link::RegMode mode);
    // The SV box opens the panel input box; the MV box only while the regulator is in manual.
    bool CanEditOutput();
    void Refresh(); // timer 1, every 500 ms
    QString modeText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    RegRecord* Reg();
    void OpenModeSelector();
    void OpenPanel(PanelTarget target);

    link::StationClient& client_;
    int index_;
    QLabel* pv_ = nullptr;
    QLabel* sv_ = nullptr;
    QLabel* mv_ = nullptr;
    QPushButton* mode_ = nullptr;
    QTimer timer_;
};

// Manual-operation faceplate (dialog 202).
class CManopDlg : public QDialog {
    Q_OBJECT
public:
    CManopDlg(link::StationClient& client, int index, QWidget* parent = nullptr,
              const QString& description = {});
    // Step buttons 1042 +0.005, 1043 -0.005, 1044 +0.05, 1045 -0.05.
    void StepButton(float step);
    void Refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    ManuRecord* Man();

    link::StationClient& client_;
    int index_;
    QLabel* value_ = nullptr;
    QTimer timer_;
};

// Gauge faceplate: a gauge has nothing to operate; it shows the name, the description, PV with
// its unit, the range and the alarm limits.
class CGaugDlg : public QDialog {
    Q_OBJECT
public:
    CGaugDlg(link::StationClient& client, int index, QWidget* parent = nullptr);
    void Refresh();
    QString valueText() const;

private:
    GaugRecord* Gauge();

    link::StationClient& client_;
    int index_;
    QLabel* value_ = nullptr;
    QLabel* limits_ = nullptr;
    QTimer timer_;
};

// Pump faceplate (dialog 203) for a switch. The description, when given, is the window's title
// beside the name and stands under the name, saying what OPEN and CLOSE do.
class CPumpDlg : public QDialog {
    Q_OBJECT
public:
    CPumpDlg(link::StationClient& client, int index, QWidget* parent = nullptr,
             const QString& description = {});
    void Open();
    void Close();
    void Refresh();

private:
    link::LinkSwitchRecord* Switch();
    void ShowPictures();

    link::StationClient& client_;
    int index_;
    QLabel* state_ = nullptr;
    QPushButton* open_ = nullptr;
    QPushButton* close_ = nullptr;
    QTimer timer_;
};

} // namespace kestro::torq
