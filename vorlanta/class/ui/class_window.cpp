#include "vorlanta/class/ui/class_window.h"

#include <QCheckBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

#include "platform/qt/qt_presenters.h"
#include "vorlanta/class/class_sheet.h"

namespace kestro::vorlanta {

namespace {

enum Column { kSeat, kTrainee, kAddress, kState, kExercise, kMessage, kScore, kColumns };

QString Q(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// One CSV line split into fields (quotes as ClassTable writes them).
QStringList CsvFields(const QString& line) {
    QStringList fields;
    QString field;
    bool quoted = false;
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields << field;
            field.clear();
        } else {
            field += c;
        }
    }
    fields << field;
    return fields;
}

// Sorts numbers as numbers.
class NumberItem : public QTableWidgetItem {
public:
    using QTableWidgetItem::QTableWidgetItem;
    bool operator<(const QTableWidgetItem& other) const override {
        bool a = false, b = false;
        const double x = text().toDouble(&a), y = other.text().toDouble(&b);
        if (a && b) return x < y;
        return QTableWidgetItem::operator<(other);
    }
};

} // namespace

ClassWindow::ClassWindow(platform::EventLoop& loop, std::vector<Seat> seats)
    : ClassWindow(loop, std::move(seats), Options{}) {}

ClassWindow::ClassWindow(platform::EventLoop& loop, std::vector<Seat> seats, Options options)
    : loop_(loop), classSeats_(seats), options_(std::move(options)),
      links_(loop, std::move(seats), options_.backoff) {
    setWindowTitle(QStringLiteral("kestro-class"));
    confirm = [this](const QString& question) {
        if (QMessageBox::question(this, windowTitle(), question) != QMessageBox::Yes) return false;
        return true;
    };
    confirmDestructive = [this](const QString& question) {
        return platform::ConfirmDestructive(this, windowTitle(), question);
    };

    seats_ = new QTableWidget(static_cast<int>(classSeats_.size()), kColumns, this);
    seats_->setHorizontalHeaderLabels({tr("Seat"), tr("Trainee"), tr("Station"), tr("State"),
                                       tr("Exercise"), tr("Last message"), tr("Score")});
    seats_->setSelectionBehavior(QAbstractItemView::SelectRows);
    seats_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    seats_->horizontalHeader()->setStretchLastSection(true);
    for (int r = 0; r < static_cast<int>(classSeats_.size()); ++r) {
        const Seat& s = classSeats_[static_cast<std::size_t>(r)];
        seats_->setItem(r, kSeat, new QTableWidgetItem(Q(s.name)));
        seats_->setItem(r, kTrainee, new QTableWidgetItem(Q(s.trainee)));
        seats_->setItem(r, kAddress,
                        new QTableWidgetItem(Q(s.host) + ':' + QString::number(s.port)));
        for (int c = kState; c < kColumns; ++c) seats_->setItem(r, c, new QTableWidgetItem());
    }

    table_ = new QTableWidget(this);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSortingEnabled(true);

    all_ = new QCheckBox(tr("All seats"), this);
    exercise_ = new QSpinBox(this);
    exercise_->setRange(0, 999);
    text_ = new QLineEdit(this);
    text_->setPlaceholderText(tr("Message to the trainees"));

    const auto button = [this](const QString& label, void (ClassWindow::*action)()) {
        auto* b = new QPushButton(label, this);
        connect(b, &QPushButton::clicked, this, action);
        return b;
    };
    auto* actions = new QHBoxLayout;
    actions->addWidget(all_);
    actions->addWidget(new QLabel(tr("Exercise"), this));
    actions->addWidget(exercise_);
    actions->addWidget(button(tr("Start"), &ClassWindow::Start));
    actions->addWidget(button(tr("Stop"), &ClassWindow::Stop));
    actions->addWidget(button(tr("Collect sheets"), &ClassWindow::Collect));
    auto* manualOff = new QPushButton(tr("Grey manual"), this);
    connect(manualOff, &QPushButton::clicked, this, [this] { SetManual(false); });
    auto* manualOn = new QPushButton(tr("Enable manual"), this);
    connect(manualOn, &QPushButton::clicked, this, [this] { SetManual(true); });
    actions->addWidget(manualOff);
    actions->addWidget(manualOn);
    if (options_.offerShutdown) actions->addWidget(button(tr("Shut down"), &ClassWindow::Shutdown));
    auto* say = new QHBoxLayout;
    say->addWidget(text_, 1);
    say->addWidget(button(tr("Send message"), &ClassWindow::Say));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(actions);
    layout->addLayout(say);
    layout->addWidget(seats_, 2);
    layout->addWidget(new QLabel(tr("Class table"), this));
    layout->addWidget(table_, 1);
    resize(900, 600);

    links_.onState = [this](std::size_t seat) { ShowState(seat); };
    links_.onSheet = [this](std::size_t seat, const SeatOutcome& o) { OnSheet(seat, o); };
    for (std::size_t i = 0; i < classSeats_.size(); ++i) ShowState(i);
    links_.Start();
    // The rows of refused and lost seats count down to their next try.
    auto* countdown = new QTimer(this);
    connect(countdown, &QTimer::timeout, this, [this] {
        for (std::size_t i = 0; i < classSeats_.size(); ++i)
            if (links_.state(i) == LinkState::Refused || links_.state(i) == LinkState::Lost)
                ShowState(i);
    });
    countdown->start(1000);
}

ClassWindow::~ClassWindow() = default;

void ClassWindow::Start() {
    const int exercise = exercise_->value();
    for (const int r : Act(StartAction(exercise).message, tr("start exercise %1").arg(exercise)))
        seats_->item(r, kExercise)->setText(QString::number(exercise));
}
void ClassWindow::Stop() {
    for (const int r : Act(StopAction().message, tr("stop")))
        seats_->item(r, kExercise)->setText({});
}
void ClassWindow::Say() {
    Act(SayAction(text_->text().toStdString()).message, tr("message: %1").arg(text_->text()));
}
void ClassWindow::SetManual(bool enabled) {
    TeacherMessage m;
    m.code = enabled ? kTeacherManualOn : kTeacherManualOff;
    Act(m, enabled ? tr("enable manual") : tr("grey manual"));
}

void ClassWindow::Shutdown() {
    if (!options_.offerShutdown) return;
    const QString what = tr("shut the computer down");
    std::vector<int> rows = Rows(what);
    if (rows.empty()) return;
    // Asked once more, whether or not "all seats" asked already.
    if (!all_->isChecked() && !confirm(tr("%1 at %2 seats?").arg(what).arg(rows.size()))) return;
    if (!confirmDestructive(tr("Really shut down %1 trainee computers? Whatever runs there "
                               "ends without being saved.")
                                .arg(rows.size())))
        return;
    TeacherMessage m;
    m.code = kTeacherShutdown;
    for (const int r : rows) {
        const bool sent = links_.Send(static_cast<std::size_t>(r), m);
        seats_->item(r, kMessage)->setText(sent ? what : what + tr(" (not sent)"));
    }
}

std::vector<int> ClassWindow::Rows(const QString& what) {
    std::vector<int> rows;
    if (all_->isChecked()) {
        if (!confirm(tr("%1 on all %2 seats?").arg(what).arg(classSeats_.size()))) return rows;
        for (int r = 0; r < static_cast<int>(classSeats_.size()); ++r) rows.push_back(r);
    } else {
        for (const QModelIndex& index : seats_->selectionModel()->selectedRows())
            rows.push_back(index.row());
        std::sort(rows.begin(), rows.end());
    }
    return rows;
}

std::vector<int> ClassWindow::Act(const TeacherMessage& message, const QString& what) {
    std::vector<int> sentRows;
    for (const int r : Rows(what)) {
        // A seat that is not connected gets nothing; the row says so.
        const bool sent = links_.Send(static_cast<std::size_t>(r), message);
        seats_->item(r, kMessage)->setText(sent ? what : what + tr(" (not sent)"));
        if (sent) sentRows.push_back(r);
    }
    return sentRows;
}

void ClassWindow::ShowState(std::size_t seat) {
    const LinkState state = links_.state(seat);
    QString text = LinkStateName(state);
    if (!links_.detail(seat).empty()) text += ": " + Q(links_.detail(seat));
    if (state == LinkState::Refused || state == LinkState::Lost) {
        const auto seconds = (links_.retryIn(seat).count() + 999) / 1000;
        text += tr(", next try in %1 s").arg(seconds);
    }
    seats_->item(static_cast<int>(seat), kState)->setText(text);
}

void ClassWindow::Collect() {
    if (busy()) return; // one collection at a time
    const QString what = tr("collect sheets");
    const std::vector<int> rows = Rows(what);
    if (rows.empty()) return;
    collectRows_ = rows;
    collected_.assign(classSeats_.size(), SeatOutcome{});
    fetching_.clear();
    for (const int r : rows) {
        const auto seat = static_cast<std::size_t>(r);
        seats_->item(r, kMessage)->setText(what);
        seats_->item(r, kScore)->setText({});
        if (links_.Fetch(seat, options_.sheetTimeout)) {
            // A send that failed at once has answered already (lost).
            if (links_.fetching(seat)) fetching_.push_back(seat);
            continue;
        }
        SeatOutcome& o = collected_[seat];
        if (o.state == SeatState::Connecting) {
            o.state =
                links_.state(seat) == LinkState::Refused ? SeatState::Refused : SeatState::Lost;
            o.detail = "not connected";
        }
    }
    if (fetching_.empty()) loop_.Post([this] { Finished(); });
}

void ClassWindow::OnSheet(std::size_t seat, const SeatOutcome& outcome) {
    if (seat >= collected_.size()) return;
    collected_[seat] = outcome;
    const auto at = std::find(fetching_.begin(), fetching_.end(), seat);
    if (at == fetching_.end()) return;
    fetching_.erase(at);
    // Not from inside the link's own notification.
    if (fetching_.empty()) loop_.Post([this] { Finished(); });
}

void ClassWindow::Finished() {
    if (!fetching_.empty() || collectRows_.empty()) return;
    std::vector<Seat> seats;
    std::vector<SeatOutcome> outcomes;
    for (const int r : collectRows_) {
        seats.push_back(classSeats_[static_cast<std::size_t>(r)]);
        outcomes.push_back(collected_[static_cast<std::size_t>(r)]);
    }
    const QString stamp = QDateTime::currentDateTime().toString("yyyy-MM-dd-HHmmss");
    std::string exercise;
    for (const SeatOutcome& o : outcomes)
        if (o.state == SeatState::Done)
            if (const auto sheet = ReadSheet(o.sheet); sheet && !sheet->exercise.empty()) {
                exercise = sheet->exercise;
                break;
            }
    // The exercise name may hold anything: only its safe characters name the folder.
    std::string safe;
    for (const char c : exercise)
        if (static_cast<unsigned char>(c) >= 0x80 || std::isalnum(static_cast<unsigned char>(c)) ||
            c == '-' || c == '_')
            safe += c;
    lastCollection_ =
        options_.collectRoot / (stamp.toStdString() + (safe.empty() ? "" : "-" + safe));
    std::string error;
    if (!WriteCollection(lastCollection_, seats, outcomes, error))
        QMessageBox::warning(this, windowTitle(), Q(error));
    else
        ShowClassTable(lastCollection_ / "class.csv");
    for (std::size_t i = 0; i < collectRows_.size(); ++i) {
        const int r = collectRows_[i];
        const SeatOutcome& o = outcomes[i];
        QString text = SeatStateName(o.state);
        if (!o.detail.empty()) text += ": " + Q(o.detail);
        if (o.state == SeatState::Done)
            if (const auto sheet = ReadSheet(o.sheet)) {
                text = QString::number(sheet->total, 'f', 1);
                // The sheet names the exercise the seat really ran.
                if (!sheet->exercise.empty())
                    seats_->item(r, kExercise)->setText(Q(sheet->exercise));
            }
        seats_->item(r, kScore)->setText(text);
    }
    collectRows_.clear();
}

void ClassWindow::ShowClassTable(const std::filesystem::path& csv) {
    std::ifstream in(csv, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const QStringList lines = Q(text).split('\n', Qt::SkipEmptyParts);
    table_->setSortingEnabled(false);
    table_->clear();
    table_->setRowCount(0);
    if (lines.isEmpty()) return;
    const QStringList head = CsvFields(lines[0]);
    table_->setColumnCount(static_cast<int>(head.size()));
    table_->setHorizontalHeaderLabels(head);
    table_->setRowCount(static_cast<int>(lines.size() - 1));
    for (int r = 1; r < lines.size(); ++r) {
        const QStringList fields = CsvFields(lines[r]);
        for (int c = 0; c < fields.size() && c < head.size(); ++c)
            table_->setItem(r - 1, c,
                            c >= 3 ? new NumberItem(fields[c]) : new QTableWidgetItem(fields[c]));
    }
    table_->setSortingEnabled(true);
}

} // namespace kestro::vorlanta
