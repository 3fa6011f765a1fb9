#pragma once
// The instructor's window: one row per seat (state, last message, score), the actions on the
// selected seats or on all of them (after a confirmation), and the class table of the last
// collection, sortable.

#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/event_loop.h"
#include "vorlanta/class/class_console.h"
#include "vorlanta/class/class_file.h"

class QCheckBox;
class QLineEdit;
class QSpinBox;
class QTableWidget;

namespace kestro::vorlanta {

class ClassWindow : public QWidget {
    Q_OBJECT
public:
    ClassWindow(platform::EventLoop& loop, std::vector<Seat> seats,
                std::filesystem::path collectRoot = std::filesystem::current_path());
    ~ClassWindow() override;

    // Asks before an action on every seat; replaceable (tests). True: go on.
    std::function<bool(const QString& question)> confirm;

    // The actions, on the selected seats, or on all when "all seats" is checked.
    void Start();
    void Stop();
    void Say();
    void Collect();
    void Status();
    void SetManual(bool enabled);

    bool busy() const { return run_ != nullptr; }
    QTableWidget* seatTable() const { return seats_; }
    QTableWidget* classTable() const { return table_; }
    QCheckBox* allSeats() const { return all_; }
    QSpinBox* exercise() const { return exercise_; }
    QLineEdit* text() const { return text_; }
    // Where the last collection went.
    const std::filesystem::path& lastCollection() const { return lastCollection_; }

private:
    void Act(const ClassAction& action, const QString& what, bool collect);
    void Finished();
    void ShowClassTable(const std::filesystem::path& csv);

    platform::EventLoop& loop_;
    std::vector<Seat> classSeats_;
    std::filesystem::path collectRoot_;
    QTableWidget* seats_;
    QTableWidget* table_;
    QCheckBox* all_;
    QSpinBox* exercise_;
    QLineEdit* text_;
    std::unique_ptr<ClassRun> run_;
    std::vector<int> runRows_;
    QString runWhat_;
    bool runCollects_ = false;
    std::filesystem::path lastCollection_;
};

} // namespace kestro::vorlanta
