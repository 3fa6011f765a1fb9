/*
 * Shows the operator dialogs for one regulator, gauge, manual operator or switch of the station
 * client, and sends what the operator changes. The four faceplates fill themselves once on
 * construction and then again from a 500 ms timer, reading the client's tables by index each time
 * instead of keeping a record pointer. An action runs in a fixed order: check the connection, find
 * the record, let the faceplate arithmetic change it, pass the resulting operation to
 * SendOperation, then redisplay. The panel input box and the mode selector are modal helpers
 * opened from a faceplate and have no timer of their own.
 */
#include "torq/faceplates/faceplates.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "platform/message_box.h"
#include "platform/shown.h"
#include "platform/text.h"
#include "torq/app/commands.h"
#include "torq/faceplates/reg_trend.h"

namespace kestro::torq {
namespace {

QString FromGbk(std::string_view gbk) {
    return QString::fromStdString(platform::GbkToUtf8(gbk));
}

template <class Record> Record* Entry(std::vector<Record>& table, int index) {
    // Element numbers start at 1 and entry 0 is never handed out, so a table of size 5 accepts 1
    // to 4. The sign is tested before the cast, which would turn a negative index into a huge one.
    // The pointer aims into the vector and is good until that is resized, so look it up again
    // after an event loop has run.
    if (index < 1 || static_cast<std::size_t>(index) >= table.size()) return nullptr;
    return &table[static_cast<std::size_t>(index)];
}

// Our own artwork of the step buttons (icons 195 to 198, 138 and 199): one or two grey
// triangles pointing up or down.
QIcon StepIcon(bool up, int triangles) {
    QPixmap pm(24, 24);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 60, 60));
    // One triangle spans y 7 to 17 of the 24 pixels; two span 3 to 11 and 12 to 20, so either
    // picture sits near the middle.
    const int h = triangles == 1 ? 10 : 8;
    for (int k = 0; k < triangles; ++k) {
        const int y0 = (triangles == 1 ? 7 : 3 + k * 9);
        QPolygon t;
        if (up) {
            t << QPoint(12, y0) << QPoint(4, y0 + h) << QPoint(20, y0 + h);
        } else {
            t << QPoint(4, y0) << QPoint(20, y0) << QPoint(12, y0 + h);
        }
        p.drawPolygon(t);
    }
    return QIcon(pm);
}

// The OPEN / CLOSE pictures (bitmaps 208 to 211): lit when the button names the present state.
QPixmap PumpPicture(const char* text, bool lit, QColor litColour) {
    QPixmap pm(72, 28);
    pm.fill(lit ? litColour : QColor(200, 200, 200));
    QPainter p(&pm);
    p.setPen(QColor(40, 40, 40));
    // A one-pixel outline covers width + 1 by height + 1 pixels, so 71 x 27 just fits the 72 x 28
    // picture.
    p.drawRect(0, 0, 71, 27);
    QFont f = p.font();
    f.setBold(true);
    p.setFont(f);
    p.drawText(pm.rect(), Qt::AlignCenter, QString::fromLatin1(text));
    return pm;
}

QLabel* ValueBox(QWidget* parent, QRect where) {
    auto* box = new QLabel(parent);
    box->setGeometry(where);
    box->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    box->setStyleSheet(QStringLiteral("background: black; color: rgb(0,255,0);"));
    return box;
}

QPushButton* StepButtonAt(QWidget* parent, QRect where, bool up, int triangles) {
    auto* b = new QPushButton(parent);
    b->setGeometry(where);
    b->setIcon(StepIcon(up, triangles));
    // Push buttons in a QDialog are auto-default, so without this the Enter key could trigger a
    // step.
    b->setAutoDefault(false);
    return b;
}

// The vertical scale 0.0 to 100.0 beside the markers: 100 % at y 275, 0 % at y 533.
void DrawScale(QPainter& p, int x, int top, int bottom) {
    p.setPen(QColor(40, 40, 40));
    p.drawLine(x, top, x, bottom);
    QFont f = p.font();
    f.setPixelSize(10);
    p.setFont(f);
    for (int k = 0; k <= 10; ++k) {
        // Multiplying before dividing keeps the integer steps even: for 275..533, k = 5 gives 533
        // - 1290 / 10 = 404. Dividing first would lose up to 8 pixels at the top. Ticks at 0, 50
        // and 100 are longer, and every second tick gets a number.
        const int y = bottom - (bottom - top) * k / 10;
        p.drawLine(x, y, x + (k % 5 == 0 ? 8 : 4), y);
        if (k % 2 == 0) {
            p.drawText(QRect(x + 10, y - 6, 40, 12), Qt::AlignLeft | Qt::AlignVCenter,
                       QString::number(k * 10.0, 'f', 1));
        }
    }
}

// True, after the box, when the connection has ended: the faceplate's action must not even
// change the local copy (the math below changes the record before it is sent).
bool RefusedForGoneEngine(const link::StationClient& client) {
    if (client.connected()) return false;
    ReportEngineGone();
    return true;
}

} // namespace

// Maps the operation's code to the matching client call; the mode and switch codes carry their
// meaning themselves, so their value is not used. False means the connection is gone, the code has
// no call here (such as the default MSG_REFRESH), or the client's call returned false. The record
// has already been changed by the time this runs, so callers test the connection beforehand as
// well.
bool SendOperation(link::StationClient& client, int index, const Operation& op) {
    if (RefusedForGoneEngine(client)) return false;
    switch (op.code) {
    case link::MSG_REG_MAN:
        return client.SetRegMode(index, link::RegMode::Manual);
    case link::MSG_REG_AUT:
        return client.SetRegMode(index, link::RegMode::Automatic);
    case link::MSG_REG_CAS:
        return client.SetRegMode(index, link::RegMode::Cascade);
    case link::MSG_REG_MV:
        return client.SetRegMV(index, op.value);
    case link::MSG_REG_SV:
        return client.SetRegSV(index, op.value);
    case link::MSG_MAN_VALUE:
        return client.SetManual(index, op.value);
    case link::MSG_TSW_ON:
        return client.SetSwitch(index, true);
    case link::MSG_TSW_OFF:
        return client.SetSwitch(index, false);
    default:
        return false;
    }
}

void GreyWhenEngineGone(QWidget& faceplate, const link::StationClient& client) {
    const bool up = client.connected();
    // findChildren descends through all levels, including dialogs whose parent is this faceplate.
    // An open panel input box or mode selector is therefore greyed by the timer of the faceplate
    // beneath it. The same call enables everything again once the client is connected.
    for (QAbstractButton* button : faceplate.findChildren<QAbstractButton*>())
        button->setEnabled(up);
    for (QLineEdit* field : faceplate.findChildren<QLineEdit*>()) field->setEnabled(up);
}

// Returns a new dialog that the caller must delete unless the parent does, or nullptr for a kind
// without a faceplate. The index is not checked here; a dialog whose index has no record opens
// with an empty name. The description is used for manual operators and switches, while a gauge
// takes its text from its own record.
QDialog* MakeFaceplate(link::StationClient& client, const BoundElement& element, QWidget* parent,
                       const QString& description) {
    switch (element.kind) {
    case ElementKind::Regulator:
        return new CRegDlg(client, element.index, parent);
    case ElementKind::Gauge:
        return new CGaugDlg(client, element.index, parent);
    case ElementKind::Manual:
        return new CManopDlg(client, element.index, parent, description);
    case ElementKind::Switch:
        return new CPumpDlg(client, element.index, parent, description);
    default:
        return nullptr;
    }
}

void OpenFaceplate(link::StationClient& client, const BoundElement& element, QWidget* parent) {
    // The unique_ptr deletes the dialog as soon as it closes; otherwise it would stay with its
    // parent. exec() runs an event loop, so the refresh timer keeps working while this call waits.
    std::unique_ptr<QDialog> dlg(MakeFaceplate(client, element, parent));
    if (dlg) dlg->exec();
}

// Tries right, left, below and above, and takes the first place that lies wholly inside bounds.
// For example, with bounds 1000 x 800 at the origin, an element at (100,100) of 50 x 20 and a size
// of 150 x 560, the right side starts at x 156. Its y would be 109 - 280 = -171 and is held at 0.
QPoint PlaceBeside(const QRect& element, const QSize& size, const QRect& bounds) {
    constexpr int kGap = 6; // px between the element and the faceplate
    const int w = size.width();
    const int h = size.height();
    auto along = [](int middle, int length, int low, int high) {
        // The faceplate's start so that its middle is at `middle`, kept within low..high.
        return std::max(low, std::min(middle - length / 2, high - length));
    };
    // QRect's right() and bottom() are the last pixel inside, hence the + 1 here and in the
    // positions below.
    const int y = along(element.center().y(), h, bounds.top(), bounds.bottom() + 1);
    const int x = along(element.center().x(), w, bounds.left(), bounds.right() + 1);
    const QPoint right(element.right() + 1 + kGap, y);
    const QPoint left(element.left() - kGap - w, y);
    const QPoint below(x, element.bottom() + 1 + kGap);
    const QPoint above(x, element.top() - kGap - h);
    for (const QPoint& p : {right, left, below, above}) {
        if (bounds.contains(QRect(p, size))) return p;
    }
    // Nothing fits: the side with the most room, beside the element all the same.
    const int roomRight = bounds.right() - element.right();
    const int roomLeft = element.left() - bounds.left();
    // Equal room goes to the right. This place can reach outside bounds, since none of the four
    // fitted.
    return roomRight >= roomLeft ? right : left;
}

QSize FrameSize(const QWidget& window) {
    const QSize frame = window.frameGeometry().size();
    // A frame equal to the window's own size counts as not yet known, even when the window is
    // visible. A 150 x 560 window is then taken as 158 x 594.
    if (window.isVisible() && frame != window.size()) return frame;
    // Before the window is shown its frame is not known: a usual title bar and borders.
    return window.size() + QSize(8, 34);
}

// --- panel input box ---

CPanolInputDlg::CPanolInputDlg(link::StationClient& client, int index, PanelTarget target,
                               QWidget* parent)
    : QDialog(parent), client_(client), index_(index), target_(target) {
    std::string_view name;
    // At most one of the two lookups succeeds, because the target decides which table is read.
    // With neither, the name stays empty and the box still opens.
    if (RegRecord* r = Reg()) name = RecordName(r->name);
    if (ManuRecord* m = Man()) name = RecordName(m->name);
    const bool sv = target_ == PanelTarget::RegSetValue;
    setWindowTitle(FromGbk(name) + (sv ? QStringLiteral(".SV") : QStringLiteral(".MV")));
    setFixedSize(220, 80);
    auto* label = new QLabel(sv ? QStringLiteral("SV=") : QStringLiteral("MV="), this);
    label->setGeometry(10, 12, 30, 22);
    field_ = new QLineEdit(this);
    field_->setGeometry(42, 12, 110, 22);
    QPushButton* up = StepButtonAt(this, QRect(158, 6, 26, 16), true, 1);     // 1021, icon 138
    QPushButton* down = StepButtonAt(this, QRect(158, 24, 26, 16), false, 1); // 1022, icon 199
    connect(up, &QPushButton::clicked, this, [this] { Step(kPanelStep); });
    connect(down, &QPushButton::clicked, this, [this] { Step(-kPanelStep); });
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setGeometry(70, 48, 80, 24);
    // Enter in the field presses OK, since the step buttons are not auto-default.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &CPanolInputDlg::accept);
    ShowValue();
}

RegRecord* CPanolInputDlg::Reg() {
    // Both regulator targets use this table. Reg() and Man() are never both non-null, which is
    // what Step and TakeTyped rely on when they pass the two on together.
    return target_ == PanelTarget::ManualValue ? nullptr : Entry(client_.regulators, index_);
}
ManuRecord* CPanolInputDlg::Man() {
    return target_ == PanelTarget::ManualValue ? Entry(client_.manuals, index_) : nullptr;
}

void CPanolInputDlg::ShowValue() {
    // Shows the stored value rounded to two decimals: an output of 0.33333 reads 33.33.
    field_->setText(QString::number(PanelFieldValue(target_, Reg(), Man()), 'f', 2));
    GreyWhenEngineGone(*this, client_);
}

// Steps from the record's value, not from the text in the field, so a number typed but not yet
// confirmed is replaced by the stepped value. For a set value with span 200 one press moves it by
// 2.
bool CPanolInputDlg::Step(float step) {
    if (RefusedForGoneEngine(client_)) return false;
    RegRecord* r = Reg();
    ManuRecord* m = Man();
    if (!r && !m) return false;
    SendOperation(client_, index_, PanelStep(target_, r, m, step));
    ShowValue();
    return true;
}

bool CPanolInputDlg::TakeTyped() {
    if (RefusedForGoneEngine(client_)) return false;
    RegRecord* r = Reg();
    ManuRecord* m = Man();
    bool number = false;
    const double typed = field_->text().trimmed().toDouble(&number);
    if (!number || (!r && !m)) return false;
    SendOperation(client_, index_, PanelTyped(target_, r, m, typed));
    return true;
}

void CPanolInputDlg::accept() {
    // The result is not looked at: the box closes even when the text is no number. An unedited
    // field is taken and sent like an edited one.
    TakeTyped();
    QDialog::accept();
}

// Esc and the title bar's close button end up here too, so leaving the box that way also takes the
// typed number; there is no way to cancel an edit while connected.
void CPanolInputDlg::reject() {
    // Closing the box of a station whose engine is gone sends nothing (and asks nothing).
    if (client_.connected()) TakeTyped();
    QDialog::reject();
}

// --- mode selector ---

CManDlg::CManDlg(const QString& regulatorName, QWidget* parent) : QDialog(parent) {
    setWindowTitle(regulatorName + QStringLiteral(".MODE"));
    setFixedSize(210, 60);
    const struct {
        const char* text;
        link::RegMode mode;
    } buttons[] = {{"MAN", link::RegMode::Manual},    // icon 202
                   {"AUT", link::RegMode::Automatic}, // icon 203
                   {"CAS", link::RegMode::Cascade}};  // icon 204
    int x = 10;
    for (const auto& b : buttons) {
        auto* button = new QPushButton(QString::fromLatin1(b.text), this);
        button->setGeometry(x, 14, 58, 32);
        button->setAutoDefault(false);
        // Copied because the lambda outlives both the loop variable and the local table it refers
        // to.
        const link::RegMode mode = b.mode;
        connect(button, &QPushButton::clicked, this, [this, mode] { Choose(mode); });
        x += 66;
    }
}

void CManDlg::Choose(link::RegMode mode) {
    // Stored before accept() ends exec(), since the opener reads the choice right afterwards.
    // Closing the selector without a button leaves no choice.
    choice_ = mode;
    accept();
}

// --- regulator faceplate ---

CRegDlg::CRegDlg(link::StationClient& client, int index, QWidget* parent)
    : QDialog(parent), client_(client), index_(index) {
    setFixedSize(150, 560);
    // The small trend of the last ten minutes, below the scale.
    auto* recent = new CRegTrend(client_, index_, this);
    // Placed while height() is still 560, so the trend starts just under the faceplate; the window
    // grows by the trend's height only afterwards. Swapping the two would put the trend below the
    // visible area.
    recent->setGeometry(0, height(), width(), CRegTrend::kHeight);
    setFixedSize(width(), height() + CRegTrend::kHeight);
    RegRecord* r = Reg();
    const QString name = r ? FromGbk(RecordName(r->name)) : QString();
    setWindowTitle(name);
    auto* title = new QLabel(name, this);
    title->setGeometry(0, 6, 150, 20);
    title->setAlignment(Qt::AlignCenter);
    mode_ = new QPushButton(this);
    mode_->setGeometry(45, 30, 60, 24);
    mode_->setAutoDefault(false);
    connect(mode_, &QPushButton::clicked, this, &CRegDlg::OpenModeSelector);
    const char* labels[] = {"PV", "SV", "MV"};
    QLabel** boxes[] = {&pv_, &sv_, &mv_};
    for (int k = 0; k < 3; ++k) {
        auto* l = new QLabel(QString::fromLatin1(labels[k]), this);
        l->setGeometry(6, 62 + 26 * k, 24, 22);
        *boxes[k] = ValueBox(this, QRect(30, 62 + 26 * k, 114, 22));
    }
    const struct {
        QRect where;
        bool up;
        int triangles;
        float step;
    } steps[] = {{QRect(20, 150, 50, 40), true, 2, kLargeStep},    // 1031, icon 197
                 {QRect(80, 150, 50, 40), true, 1, kSmallStep},    // 1029, icon 195
                 {QRect(20, 200, 50, 40), false, 2, -kLargeStep},  // 1025, icon 198
                 {QRect(80, 200, 50, 40), false, 1, -kSmallStep}}; // 1030, icon 196
    for (const auto& s : steps) {
        QPushButton* b = StepButtonAt(this, s.where, s.up, s.triangles);
        const float step = s.step;
        connect(b, &QPushButton::clicked, this, [this, step] { StepButton(step); });
    }
    timer_.setInterval(500);
    connect(&timer_, &QTimer::timeout, this, &CRegDlg::Refresh);
    timer_.start();
    // Fills the boxes at once rather than after the first 500 ms. It has to come last, because
    // Refresh uses the value boxes and the mode button created above.
    Refresh();
}

RegRecord* CRegDlg::Reg() {
    return Entry(client_.regulators, index_);
}

QString CRegDlg::modeText() const {
    return mode_->text();
}

void CRegDlg::Refresh() {
    RegRecord* r = Reg();
    if (!r) return;
    pv_->setText(FromGbk(FormatPV(*r)));
    sv_->setText(FromGbk(FormatSV(*r)));
    mv_->setText(FromGbk(FormatPercent(r->MV)));
    mode_->setText(QString::fromLatin1(RegModeText(*r)));
    // Cursor 213 over the boxes that open the panel input box, cursor 104 elsewhere.
    sv_->setCursor(Qt::PointingHandCursor);
    // Mirrors CanEditOutput: the output can be typed in manual only, while the set value box stays
    // clickable in every mode.
    mv_->setCursor(r->auto_ == 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    GreyWhenEngineGone(*this, client_);
    // The scale, bar and markers are painted, not widgets, so they need a repaint to follow the
    // new values.
    update();
}

void CRegDlg::StepButton(float step) {
    if (RefusedForGoneEngine(client_)) return;
    RegRecord* r = Reg();
    if (!r) return;
    // RegStep has already changed the record when SendOperation starts, so the refresh below shows
    // the new value without waiting for the station. The regulator's mode decides whether SV or MV
    // moves.
    SendOperation(client_, index_, RegStep(*r, step));
    Refresh();
}

void CRegDlg::ApplyMode(link::RegMode mode) {
    if (RefusedForGoneEngine(client_)) return;
    RegRecord* r = Reg();
    if (!r) return;
    // Tested before RegSetMode, which writes the mode into the record at once; a refused cascade
    // thus leaves the present mode standing.
    if (mode == link::RegMode::Cascade && !CanCascade(*r)) {
        platform::MessageBox(
            platform::GbkFormat(platform::Shown("调节器%s没有串级主调节器，不能投串级！").c_str(),
                                std::string(RecordName(r->name)).c_str()),
            platform::Utf8ToGbk("TORQ"), platform::Icon::Warning);
        return;
    }
    SendOperation(client_, index_, RegSetMode(*r, mode));
    Refresh();
}

bool CRegDlg::CanEditOutput() {
    RegRecord* r = Reg();
    return r && r->auto_ == 0 && client_.connected();
}

void CRegDlg::OpenModeSelector() {
    RegRecord* r = Reg();
    if (!r) return;
    CManDlg selector(FromGbk(RecordName(r->name)), this);
    // ApplyMode checks the connection and finds the record again, because both may have changed
    // while the selector was open.
    if (selector.exec() == QDialog::Accepted && selector.choice()) ApplyMode(*selector.choice());
}

void CRegDlg::OpenPanel(PanelTarget target) {
    CPanolInputDlg panel(client_, index_, target, this);
    panel.exec();
    Refresh();
}

void CRegDlg::mousePressEvent(QMouseEvent* event) {
    // A plain QLabel does not take mouse presses, so a click on a value box arrives at the dialog.
    // The position is in dialog coordinates, the same as the labels' geometry.
    const QPoint p = event->position().toPoint();
    if (!client_.connected()) {
        // Greyed: nothing opens.
    } else if (sv_->geometry().contains(p)) {
        OpenPanel(PanelTarget::RegSetValue);
    } else if (mv_->geometry().contains(p) && CanEditOutput()) {
        OpenPanel(PanelTarget::RegOutput);
    }
    QDialog::mousePressEvent(event);
}

void CRegDlg::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    RegRecord* r = Reg();
    if (!r) return;
    QPainter p(this);
    DrawScale(p, 104, 275, kPvBarBottom);
    p.fillRect(QRect(kPvBarX, 275, kPvBarW, kPvBarBottom - 275), QColor(225, 225, 225));
    const int pvTop = PvBarTop(*r);
    // Drawn over the light background column just painted. A PV of 50 in 0..200 is a quarter: its
    // top is 0.75 * 258 + 275 = 468 and the bar is 65 pixels high.
    p.fillRect(QRect(kPvBarX, pvTop, kPvBarW, kPvBarBottom - pvTop), QColor(90, 90, 90));
    p.fillRect(QRect(kSvMarkerX, SvMarkerTop(*r), kSvMarkerW, kSvMarkerH), QColor(40, 90, 200));
    p.fillRect(QRect(kMvMarkerX, MvMarkerTop(*r), kMvMarkerW, kMvMarkerH), QColor(230, 140, 0));
}

// --- manual-operation faceplate ---

CManopDlg::CManopDlg(link::StationClient& client, int index, QWidget* parent,
                     const QString& description)
    : QDialog(parent), client_(client), index_(index) {
    setFixedSize(150, 560);
    ManuRecord* m = Man();
    const QString name = m ? FromGbk(RecordName(m->name)) : QString();
    setWindowTitle(description.isEmpty() ? name : name + QStringLiteral(" ") + description);
    auto* title = new QLabel(name, this);
    title->setGeometry(0, 6, 150, 20);
    title->setAlignment(Qt::AlignCenter);
    if (!description.isEmpty()) {
        auto* text = new QLabel(description, this);
        text->setGeometry(4, 64, 142, 40);
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
    }
    auto* l = new QLabel(QStringLiteral("MV"), this);
    l->setGeometry(6, 36, 24, 22);
    value_ = ValueBox(this, QRect(30, 36, 114, 22));
    // Set once, because a manual operator has no mode that would close its value to typing.
    value_->setCursor(Qt::PointingHandCursor);
    const struct {
        QRect where;
        bool up;
        int triangles;
        float step;
    } steps[] = {{QRect(20, 150, 50, 40), true, 2, kLargeStep},    // 1044
                 {QRect(80, 150, 50, 40), true, 1, kSmallStep},    // 1042
                 {QRect(20, 200, 50, 40), false, 2, -kLargeStep},  // 1045
                 {QRect(80, 200, 50, 40), false, 1, -kSmallStep}}; // 1043
    for (const auto& s : steps) {
        QPushButton* b = StepButtonAt(this, s.where, s.up, s.triangles);
        const float step = s.step;
        connect(b, &QPushButton::clicked, this, [this, step] { StepButton(step); });
    }
    timer_.setInterval(500);
    connect(&timer_, &QTimer::timeout, this, &CManopDlg::Refresh);
    timer_.start();
    Refresh();
}

ManuRecord* CManopDlg::Man() {
    return Entry(client_.manuals, index_);
}

void CManopDlg::Refresh() {
    if (ManuRecord* m = Man()) value_->setText(FromGbk(FormatPercent(m->value)));
    // Runs even when the record is missing, unlike in the regulator faceplate, where Refresh
    // returns earlier.
    GreyWhenEngineGone(*this, client_);
    update();
}

void CManopDlg::StepButton(float step) {
    if (RefusedForGoneEngine(client_)) return;
    ManuRecord* m = Man();
    if (!m) return;
    SendOperation(client_, index_, ManualStep(*m, step));
    Refresh();
}

void CManopDlg::mousePressEvent(QMouseEvent* event) {
    // Without a record or a connection the click does nothing, so the input box never opens on an
    // empty target.
    if (value_->geometry().contains(event->position().toPoint()) && Man() && client_.connected()) {
        CPanolInputDlg panel(client_, index_, PanelTarget::ManualValue, this);
        panel.exec();
        Refresh();
    }
    QDialog::mousePressEvent(event);
}

void CManopDlg::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    ManuRecord* m = Man();
    if (!m) return;
    QPainter p(this);
    // These ends match the middle of the 19-pixel marker: its top runs from 260 at 1.0 to 517 at
    // 0, and 9 more gives 269 and 526.
    DrawScale(p, 60, 269, 526);
    p.fillRect(QRect(kManMarkerX, ManualMarkerTop(*m), kManMarkerW, kManMarkerH),
               QColor(230, 140, 0));
}

// --- gauge faceplate ---

CGaugDlg::CGaugDlg(link::StationClient& client, int index, QWidget* parent)
    : QDialog(parent), client_(client), index_(index) {
    setFixedSize(180, 120);
    GaugRecord* g = Gauge();
    const QString name = g ? FromGbk(RecordName(g->name)) : QString();
    const QString text = g ? FromGbk(RecordText(g->text, sizeof g->text)) : QString();
    setWindowTitle(text.isEmpty() ? name : name + QStringLiteral(" ") + text);
    auto* title = new QLabel(name, this);
    title->setGeometry(0, 6, 180, 20);
    title->setAlignment(Qt::AlignCenter);
    auto* description = new QLabel(text, this);
    description->setGeometry(0, 26, 180, 20);
    description->setAlignment(Qt::AlignCenter);
    auto* l = new QLabel(QStringLiteral("PV"), this);
    l->setGeometry(6, 50, 24, 22);
    value_ = ValueBox(this, QRect(30, 50, 144, 22));
    limits_ = new QLabel(this);
    limits_->setGeometry(6, 76, 168, 40);
    limits_->setWordWrap(true);
    timer_.setInterval(500);
    connect(&timer_, &QTimer::timeout, this, &CGaugDlg::Refresh);
    timer_.start();
    Refresh();
}

GaugRecord* CGaugDlg::Gauge() {
    return Entry(client_.gauges, index_);
}

QString CGaugDlg::valueText() const {
    return value_->text();
}

// No greying is needed here, as this faceplate has neither buttons nor input fields.
void CGaugDlg::Refresh() {
    GaugRecord* g = Gauge();
    if (!g) return;
    const std::string unit = ShownUnit(RecordText(g->unit, sizeof g->unit));
    char value[64];
    std::snprintf(value, sizeof value, "%8.2f", static_cast<double>(g->PV));
    value_->setText(QString::fromLatin1(value) + FromGbk(unit));
    // Each arg() fills the lowest marker still left, so the calls must keep the order %1 to %6.
    // Six significant digits are shown: 1234567 reads 1.23457e+06. Limits are read again on every
    // tick, so changed ones appear by themselves.
    limits_->setText(QStringLiteral("%1 .. %2\nLL %3  LO %4  HI %5  HH %6")
                         .arg(g->lo, 0, 'g', 6)
                         .arg(g->hi, 0, 'g', 6)
                         .arg(g->LL, 0, 'g', 6)
                         .arg(g->LO, 0, 'g', 6)
                         .arg(g->HI, 0, 'g', 6)
                         .arg(g->HH, 0, 'g', 6));
}

// --- pump faceplate ---

CPumpDlg::CPumpDlg(link::StationClient& client, int index, QWidget* parent,
                   const QString& description)
    : QDialog(parent), client_(client), index_(index) {
    // A description takes a line of its own under the name.
    const int extra = description.isEmpty() ? 0 : 24;
    // With a description everything below the name moves down by 24: the state box to y 56, the
    // buttons to y 94 and the height to 154.
    setFixedSize(180, 130 + extra);
    link::LinkSwitchRecord* s = Switch();
    const QString name = s ? FromGbk(RecordName(s->name)) : QString();
    setWindowTitle(description.isEmpty() ? name : name + QStringLiteral(" ") + description);
    auto* title = new QLabel(name, this);
    title->setGeometry(0, 6, 180, 20);
    title->setAlignment(Qt::AlignCenter);
    if (!description.isEmpty()) {
        auto* text = new QLabel(description, this);
        text->setObjectName(QStringLiteral("description"));
        text->setGeometry(4, 28, 172, 20);
        text->setAlignment(Qt::AlignCenter);
    }
    state_ = ValueBox(this, QRect(60, 32 + extra, 60, 22));
    open_ = new QPushButton(this);
    open_->setGeometry(10, 70 + extra, 76, 32);
    // Matches the size of the pictures from PumpPicture; the style's default icon size would
    // shrink them.
    open_->setIconSize(QSize(72, 28));
    open_->setAutoDefault(false);
    close_ = new QPushButton(this);
    close_->setGeometry(94, 70 + extra, 76, 32);
    close_->setIconSize(QSize(72, 28));
    close_->setAutoDefault(false);
    connect(open_, &QPushButton::clicked, this, &CPumpDlg::Open);
    connect(close_, &QPushButton::clicked, this, &CPumpDlg::Close);
    timer_.setInterval(500);
    connect(&timer_, &QTimer::timeout, this, &CPumpDlg::Refresh);
    timer_.start();
    Refresh();
}

link::LinkSwitchRecord* CPumpDlg::Switch() {
    return Entry(client_.switches, index_);
}

void CPumpDlg::ShowPictures() {
    link::LinkSwitchRecord* s = Switch();
    // A missing record counts as off, so CLOSE is the lit one.
    const bool on = s && s->state != 0;
    // On: OPEN shows 208 (lit) and CLOSE 211; off: OPEN 209 and CLOSE 210 (lit).
    open_->setIcon(QIcon(PumpPicture("OPEN", on, QColor(0, 200, 0))));
    close_->setIcon(QIcon(PumpPicture("CLOSE", !on, QColor(170, 170, 170))));
}

void CPumpDlg::Refresh() {
    link::LinkSwitchRecord* s = Switch();
    // Any non-zero state reads 1; without a record the box is empty.
    state_->setText(s ? QString::number(s->state != 0 ? 1 : 0) : QString());
    ShowPictures();
    GreyWhenEngineGone(*this, client_);
}

void CPumpDlg::Open() {
    if (RefusedForGoneEngine(client_)) return;
    link::LinkSwitchRecord* s = Switch();
    if (!s) return;
    // PumpOpen sets the state itself and returns nothing when the switch is already on, so a
    // repeated press sends no second message. The pictures are redrawn either way.
    if (std::optional<Operation> op = PumpOpen(*s)) SendOperation(client_, index_, *op);
    Refresh();
}

void CPumpDlg::Close() {
    if (RefusedForGoneEngine(client_)) return;
    link::LinkSwitchRecord* s = Switch();
    if (!s) return;
    // The mirror of Open: a message goes out only when the state was non-zero, and PumpClose has
    // then already set it to 0.
    if (std::optional<Operation> op = PumpClose(*s)) SendOperation(client_, index_, *op);
    Refresh();
}

} // namespace kestro::torq
