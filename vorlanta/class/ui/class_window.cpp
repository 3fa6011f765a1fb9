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
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

#include "vorlanta/class/class_sheet.h"

namespace kestro::vorlanta {

namespace {

enum Column { kSeat, kTrainee, kAddress, kState, kMessage, kScore, kColumns };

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

ClassWindow::ClassWindow(platform::EventLoop& loop, std::vector<Seat> seats,
                         std::filesystem::path collectRoot)
    : loop_(loop), classSeats_(std::move(seats)), collectRoot_(std::move(collectRoot)) {
    setWindowTitle(QStringLiteral("kestro-class"));
    confirm = [this](const QString& question) {
        if (QMessageBox::question(this, windowTitle(), question) != QMessageBox::Yes) return false;
        return true;
    };

    seats_ = new QTableWidget(static_cast<int>(classSeats_.size()), kColumns, this);
    seats_->setHorizontalHeaderLabels(
        {tr("Seat"), tr("Trainee"), tr("Station"), tr("State"), tr("Last message"), tr("Score")});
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
    actions->addWidget(button(tr("Status"), &ClassWindow::Status));
    auto* manualOff = new QPushButton(tr("Grey manual"), this);
    connect(manualOff, &QPushButton::clicked, this, [this] { SetManual(false); });
    auto* manualOn = new QPushButton(tr("Enable manual"), this);
    connect(manualOn, &QPushButton::clicked, this, [this] { SetManual(true); });
    actions->addWidget(manualOff);
    actions->addWidget(manualOn);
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
}

ClassWindow::~ClassWindow() = default;

void ClassWindow::Start() {
    Act(StartAction(exercise_->value()), tr("start exercise %1").arg(exercise_->value()), false);
}
void ClassWindow::Stop() {
    Act(StopAction(), tr("stop"), false);
}
void ClassWindow::Say() {
    Act(SayAction(text_->text().toStdString()), tr("message: %1").arg(text_->text()), false);
}
void ClassWindow::Collect() {
    Act(CollectAction(), tr("collect sheets"), true);
}
void ClassWindow::Status() {
    Act(StatusAction(), tr("status"), false);
}
void ClassWindow::SetManual(bool enabled) {
    ClassAction a;
    a.message.code = enabled ? kTeacherManualOn : kTeacherManualOff;
    Act(a, enabled ? tr("enable manual") : tr("grey manual"), false);
}

void ClassWindow::Act(const ClassAction& action, const QString& what, bool collect) {
    if (run_) return; // one action at a time
    std::vector<int> rows;
    if (all_->isChecked()) {
        if (!confirm(tr("%1 on all %2 seats?").arg(what).arg(classSeats_.size()))) return;
        for (int r = 0; r < static_cast<int>(classSeats_.size()); ++r) rows.push_back(r);
    } else {
        for (const QModelIndex& index : seats_->selectionModel()->selectedRows())
            rows.push_back(index.row());
        std::sort(rows.begin(), rows.end());
    }
    if (rows.empty()) return;
    std::vector<Seat> seats;
    for (const int r : rows) {
        seats.push_back(classSeats_[static_cast<std::size_t>(r)]);
        seats_->item(r, kState)->setText(tr("connecting"));
    }
    runRows_ = rows;
    runWhat_ = what;
    runCollects_ = collect;
    run_ = std::make_unique<ClassRun>(loop_, std::move(seats), action);
    run_->onFinished = [this] {
        // Not from inside the run's own timer.
        loop_.Post([this] { Finished(); });
    };
    run_->Start();
}

void ClassWindow::Finished() {
    if (!run_) return;
    std::vector<SeatOutcome> outcomes = run_->outcomes();
    const std::vector<Seat> seats = run_->seats();
    if (runCollects_) {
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
            if (static_cast<unsigned char>(c) >= 0x80 ||
                std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')
                safe += c;
        lastCollection_ = collectRoot_ / (stamp.toStdString() + (safe.empty() ? "" : "-" + safe));
        std::string error;
        if (!WriteCollection(lastCollection_, seats, outcomes, error))
            QMessageBox::warning(this, windowTitle(), Q(error));
        else
            ShowClassTable(lastCollection_ / "class.csv");
    }
    for (std::size_t i = 0; i < runRows_.size(); ++i) {
        const int r = runRows_[i];
        const SeatOutcome& o = outcomes[i];
        QString state = SeatStateName(o.state);
        if (!o.detail.empty()) state += ": " + Q(o.detail);
        seats_->item(r, kState)->setText(state);
        seats_->item(r, kMessage)->setText(runWhat_);
        if (runCollects_ && o.state == SeatState::Done)
            if (const auto sheet = ReadSheet(o.sheet))
                seats_->item(r, kScore)->setText(QString::number(sheet->total, 'f', 1));
    }
    run_.reset();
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
