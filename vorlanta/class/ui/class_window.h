#pragma once
// The instructor's window: one row per seat (connection state, last message, score), the
// actions on the selected seats or on all of them (after a confirmation), and the class table of
// the last collection, sortable. Every seat's connection is kept and made again after a loss
// (ClassLinks); an action goes to the seats connected at that moment.

#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/event_loop.h"
#include "vorlanta/class/class_console.h"
#include "vorlanta/class/class_file.h"
#include "vorlanta/class/class_links.h"

class QCheckBox;
class QLineEdit;
class QSpinBox;
class QTableWidget;

namespace kestro::vorlanta {

class ClassWindow : public QWidget {
    Q_OBJECT
public:
    struct Options {
        // Where the collections' folders go.
        std::filesystem::path collectRoot = std::filesystem::current_path();
        // Offer code 121 (shut the trainees' computers down): KESTRO_CLASS_SHUTDOWN=1.
        bool offerShutdown = false;
        Backoff backoff;
        // A seat's time to send its score sheet.
        std::chrono::milliseconds sheetTimeout{10000};
    };
    ClassWindow(platform::EventLoop& loop, std::vector<Seat> seats, Options options);
    ClassWindow(platform::EventLoop& loop, std::vector<Seat> seats);
    ~ClassWindow() override;

    // Asks before an action on every seat, and before a shutdown; replaceable (tests). True:
    // go on.
    std::function<bool(const QString& question)> confirm;
    // The second question before a shutdown ("否" the default); replaceable (tests).
    std::function<bool(const QString& question)> confirmDestructive;

    // The actions, on the selected seats, or on all when "all seats" is checked.
    void Start();
    void Stop();
    void Say();
    void Collect();
    void SetManual(bool enabled);
    // Code 121; does nothing unless offered.
    void Shutdown();

    // A collection is under way.
    bool busy() const { return !collectRows_.empty(); }
    ClassLinks& links() { return links_; }
    platform::EventLoop& loop() const { return loop_; }
    QTableWidget* seatTable() const { return seats_; }
    QTableWidget* classTable() const { return table_; }
    QCheckBox* allSeats() const { return all_; }
    QSpinBox* exercise() const { return exercise_; }
    QLineEdit* text() const { return text_; }
    // Where the last collection went.
    const std::filesystem::path& lastCollection() const { return lastCollection_; }

private:
    // The seats the action is for: the selected ones, or all after `confirm`; empty: none.
    std::vector<int> Rows(const QString& what);
    // Sends to the chosen rows; returns the rows it reached.
    std::vector<int> Act(const TeacherMessage& message, const QString& what);
    void ShowState(std::size_t seat);
    void OnSheet(std::size_t seat, const SeatOutcome& outcome);
    void Finished();
    void ShowClassTable(const std::filesystem::path& csv);

    platform::EventLoop& loop_;
    std::vector<Seat> classSeats_;
    Options options_;
    ClassLinks links_;
    QTableWidget* seats_;
    QTableWidget* table_;
    QCheckBox* all_;
    QSpinBox* exercise_;
    QLineEdit* text_;
    // The collection under way: every seat's outcome, and the seats still to answer.
    std::vector<SeatOutcome> collected_;
    std::vector<int> collectRows_;
    std::vector<std::size_t> fetching_;
    std::filesystem::path lastCollection_;
};

} // namespace kestro::vorlanta
