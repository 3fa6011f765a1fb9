/*
 * Shows one process screen in a widget and turns clicks into faceplates or screen changes. Rebind
 * reads the screen list once, BuildScreen loads and binds the current screen into the painter, and
 * ComposeNow draws the client's present values into the painter's buffer, which paintEvent merely
 * copies. Refreshes, timer ticks and page changes compose first and then ask for a repaint. Mouse
 * positions are mapped back through the shown scale and origin to picture pixels before HitAt
 * searches the binding.
 */
#include "torq/screens/torq_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QResizeEvent>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "link/station_client.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "torq/faceplates/faceplates.h"

namespace kestro::torq {
namespace {

// The program's own pointing cursor: a grey hand with its fingertip as the hot spot.
QCursor PointingCursor() {
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath hand;
    hand.moveTo(10, 1);
    hand.lineTo(14, 1);
    hand.lineTo(14, 12);
    hand.lineTo(24, 14);
    hand.lineTo(26, 18);
    hand.lineTo(24, 29);
    hand.lineTo(11, 29);
    hand.lineTo(4, 18);
    hand.lineTo(6, 15);
    hand.lineTo(10, 18);
    hand.closeSubpath();
    p.setPen(QPen(QColor(20, 20, 20), 1.5));
    p.setBrush(QColor(235, 235, 235));
    p.drawPath(hand);
    p.drawLine(QPointF(17, 13), QPointF(17, 20));
    p.drawLine(QPointF(21, 14), QPointF(21, 20));
    p.end();
    // The fingertip edge runs from x 10 to x 14 at y 1, so its middle is (12, 1). Change the two
    // together.
    return QCursor(pm, 12, 1);
}

} // namespace

CTORQView::CTORQView(link::StationClient& client, std::filesystem::path stationFolder,
                     QWidget* parent)
    : QWidget(parent), client_(client), folder_(std::move(stationFolder)),
      pointing_(PointingCursor()) {
    // Without tracking, move events come only while a button is held, and the cursor would not
    // change on hovering.
    setMouseTracking(true);
    // paintEvent fills the whole widget, so Qt need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    viewTimer_.setInterval(1000);
    connect(&viewTimer_, &QTimer::timeout, this, &CTORQView::OnViewTimer);
    openFaceplate = [this](const BoundElement& e) { OpenDefaultFaceplate(e); };
    const char* faceplates = std::getenv("KESTRO_FACEPLATES");
    // Only the exact word switches the mode. The null test has to come first, since a string_view
    // cannot be made from a null pointer.
    modeless_ = faceplates != nullptr && std::string_view(faceplates) == "modeless";
}

CTORQView::~CTORQView() = default;

void CTORQView::LoadScreenList() {
    // Set before the file is opened, so a failed read is not repeated, with its message box, at
    // every later Rebind.
    listRead_ = true;
    screens_.clear();
    const std::filesystem::path file = platform::ResolvePath("MAP\\graph.lst", folder_);
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (f == nullptr) {
        platform::MessageBox(platform::Utf8ToGbk("无法打开图形列表！"), "MAP\\graph.lst");
        return;
    }
    std::string text;
    char chunk[4096];
    std::size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
    std::fclose(f);
    screens_ = ParseGraphList(text);
    descriptions_ = ReadElementTexts(platform::ResolvePath(kElementTextFile, folder_));
}

void CTORQView::Rebind() {
    if (!listRead_) LoadScreenList();
    // With an empty list the upper bound is still 1, as clamp needs a range that is not reversed.
    // BuildScreen then finds screen 1 outside the list and gives the blank screen.
    current_ = std::clamp(current_, 1, std::max(screenCount(), 1));
    BuildScreen();
    // Sent once, and only after BuildScreen, because the size comes from the loaded picture. An
    // empty list leaves the flag unset, so the blank screen does not count as the first.
    if (!firstShown_ && screenCount() > 0) {
        firstShown_ = true;
        updateGeometry();
        emit firstScreenShown(painter_.pictureSize());
    }
    ComposeNow();
    update();
}

void CTORQView::BuildScreen() {
    QImage picture;
    ZdtScreen zdt;
    if (current_ >= 1 && current_ <= screenCount()) {
        // A failed load leaves the image null, and the painter puts its grey screen in place of
        // it.
        picture.load(QString::fromStdString(ScreenFile(current_, ".bmp").string()));
        zdt = ReadZdt(ScreenFile(current_, ".zdt"));
    }
    painter_.Load(std::move(picture), BindScreen(zdt, TablesOf(client_), screens_, current_));
    // The new picture may have another size than the last one and so need another scale and
    // origin.
    FitToView();
}

void CTORQView::FitToView() {
    const QSize picture = painter_.pictureSize();
    if (picture.isEmpty() || width() <= 0 || height() <= 0) return;
    // Until the view has been given a size (a view never shown) the screen keeps its own.
    if (!sized_) return;
    // The smaller ratio lets the whole picture fit. A 1024 x 768 picture in a 1600 x 900 view has
    // ratios 1.5625 and 1.171875; the second is used and the picture is shown at 1200 x 900.
    const double scale = std::min(static_cast<double>(width()) / picture.width(),
                                  static_cast<double>(height()) / picture.height());
    // SetScale resamples both pictures and discards the composed buffer, so it is skipped for an
    // unchanged scale and followed by a compose otherwise.
    if (std::abs(scale - painter_.scale()) > 1e-9) {
        painter_.SetScale(scale);
        ComposeNow();
    }
    const QSize shown = painter_.buffer().size();
    // Worked out even when the scale stays the same, since the view may have grown in the other
    // direction. In the example above the origin is (200, 0).
    origin_ = QPoint((width() - shown.width()) / 2, (height() - shown.height()) / 2);
}

void CTORQView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Must be set before FitToView, which otherwise returns without scaling.
    sized_ = true;
    FitToView();
    update();
}

// The reverse of the drawing transformation. With 1024 px shown as 1200 from x 200, view x 800
// becomes 600 * 1024 / 1200 = 512. Rounding down keeps points just left of or above the picture
// negative instead of moving them onto pixel 0.
QPoint CTORQView::ToPicture(QPointF p) const {
    const QSize picture = painter_.pictureSize();
    const QSize shown = painter_.buffer().size();
    if (picture.isEmpty() || shown.isEmpty()) return p.toPoint();
    return QPoint(
        static_cast<int>(std::floor((p.x() - origin_.x()) * picture.width() / shown.width())),
        static_cast<int>(std::floor((p.y() - origin_.y()) * picture.height() / shown.height())));
}

QRect CTORQView::ToView(const ZdtRect& r) const {
    return painter_.ToBuffer(QRect(r.left, r.top, r.width(), r.height())).translated(origin_);
}

std::filesystem::path CTORQView::ScreenFile(int screen, std::string_view extension) const {
    if (screen < 1 || screen > screenCount()) return {};
    // Screen names are GBK bytes; the station folder's files carry UTF-8 names.
    const std::string name = platform::GbkToUtf8(screens_[static_cast<std::size_t>(screen - 1)]);
    return platform::ResolvePath(".\\map\\" + name + std::string(extension), folder_);
}

// Changes the buffer only; the caller has to call update() for the window to show it.
void CTORQView::ComposeNow() {
    painter_.Compose(TablesOf(client_), blinkPhase_);
}

void CTORQView::OnRefreshed() {
    ComposeNow();
    update();
}

void CTORQView::OnViewTimer() {
    // Blinking parts are lit for one tick and black for the next, so a whole cycle takes two
    // ticks.
    blinkPhase_ = !blinkPhase_;
    ComposeNow();
    update();
    // update() only queues the paint, so the callback runs with the buffer composed but before the
    // window has been redrawn.
    if (onViewTick) onViewTick();
}

void CTORQView::StartViewTimer() {
    viewTimer_.start();
}
void CTORQView::StopViewTimer() {
    viewTimer_.stop();
}

void CTORQView::ShowScreen(int screen) {
    // Ignoring the current screen spares a reload and also a needless screenChanged when a page
    // command is given at either end of the list.
    if (screenHeld_ || screen < 1 || screen > screenCount() || screen == current_) return;
    current_ = screen;
    BuildScreen();
    ComposeNow();
    update();
    // Sent last, so that receivers find the new binding and a composed buffer.
    emit screenChanged(current_);
}

void CTORQView::FirstScreen() {
    ShowScreen(1);
}
void CTORQView::PreviousScreen() {
    ShowScreen(std::max(current_ - 1, 1));
}
void CTORQView::NextScreen() {
    // On the last screen this asks for the current one, and with an empty list for screen 0;
    // ShowScreen ignores both.
    ShowScreen(std::min(current_ + 1, screenCount()));
}

// Faceplate areas, jumps and switch areas are tried in that order, whatever their size, and within
// a list the first match wins. The picture's own elements are considered only when none of these
// is hit.
CTORQView::Hit CTORQView::HitAt(QPoint p) const {
    const ScreenBinding& b = painter_.binding();
    auto find = [&](const auto& list) -> int {
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (list[i].rect.Contains(p.x(), p.y())) return static_cast<int>(i);
        }
        return -1;
    };
    if (int i = find(b.faceplates); i >= 0)
        return {Target::Faceplate, i, b.faceplates[static_cast<std::size_t>(i)].element,
                b.faceplates[static_cast<std::size_t>(i)].rect};
    if (int i = find(b.jumps); i >= 0)
        return {Target::Jump, i, {}, b.jumps[static_cast<std::size_t>(i)].rect};
    if (int i = find(b.switchAreas); i >= 0)
        return {Target::Switch, i, b.switchAreas[static_cast<std::size_t>(i)].element,
                b.switchAreas[static_cast<std::size_t>(i)].rect};
    // The picture's own elements: the smallest area under the pointer wins, so that a read-out
    // inside a larger coloured vessel opens its own element.
    Hit best;
    auto consider = [&](const auto& list) {
        for (const auto& area : list) {
            // Areas without a bound element are passed over, so a small one does not hide a larger
            // usable area beneath it.
            if (!area.rect.Contains(p.x(), p.y()) || area.element.kind == ElementKind::None)
                continue;
            // A read-out of 60 x 20 (1200) beats a vessel of 200 x 300 (60000). Equal sizes stay
            // with the area found first, so the order of the calls below settles ties.
            const long size = static_cast<long>(area.rect.width()) * area.rect.height();
            if (best.target == Target::None ||
                size < static_cast<long>(best.rect.width()) * best.rect.height())
                best = {Target::Element, -1, area.element, area.rect};
        }
    };
    consider(b.digits);
    consider(b.bars);
    consider(b.texts);
    consider(b.colourChanges);
    consider(b.blinks);
    return best;
}

void CTORQView::ClickAt(QPoint p) {
    const Hit hit = HitAt(p);
    switch (hit.target) {
    case Target::Faceplate:
    case Target::Switch:
    case Target::Element: {
        const QRect shown = ToView(hit.rect);
        // Has to be stored before the call below, because OpenDefaultFaceplate places the dialog
        // beside it.
        openedFrom_ = QRect(mapToGlobal(shown.topLeft()), shown.size());
        if (openFaceplate) openFaceplate(hit.element);
        // A modal faceplate has been closed by now, so this shows the tables as they stand after
        // its use.
        OnRefreshed();
        break;
    }
    case Target::Jump:
        ShowScreen(painter_.binding().jumps[static_cast<std::size_t>(hit.item)].screen);
        break;
    case Target::None:
        break;
    }
}

std::string CTORQView::Description(const BoundElement& element) const {
    std::string_view name;
    const ElementTables t = TablesOf(client_);
    switch (element.kind) {
    case ElementKind::Manual:
        if (const ManuRecord* m = t.Manual(element.index)) name = RecordName(m->name);
        break;
    case ElementKind::Switch:
        if (const link::LinkSwitchRecord* s = t.Switch(element.index)) name = RecordName(s->name);
        break;
    default:
        return {};
    }
    for (const ElementText& e : descriptions_)
        if (platform::EqualsNoCase(e.name, name)) return e.text;
    return {};
}

std::vector<QWidget*> CTORQView::openFaceplates() const {
    std::vector<QWidget*> open;
    // A closed faceplate leaves its entry in the map with a null QPointer, hence the test.
    for (const auto& [key, faceplate] : modelessOpen_)
        if (faceplate) open.push_back(faceplate);
    return open;
}

void CTORQView::OpenDefaultFaceplate(const BoundElement& element) {
    const QString description = QString::fromStdString(platform::GbkToUtf8(Description(element)));
    const std::pair<int, int> key(static_cast<int>(element.kind), element.index);
    if (modeless_) {
        // The lookup adds a null entry for a new key, which is filled further down. An element
        // whose faceplate is already open gets that one raised instead of a second.
        if (QWidget* open = modelessOpen_[key]) {
            open->raise();
            open->activateWindow();
            return;
        }
    }
    QDialog* faceplate = MakeFaceplate(client_, element, this, description);
    if (faceplate == nullptr) return;
    // The final size is needed before the position can be worked out.
    faceplate->adjustSize();
    QRect bounds = window()->frameGeometry();
    if (const QScreen* screen = this->screen()) bounds = bounds.united(screen->availableGeometry());
    faceplate->move(PlaceBeside(openedFrom_, FrameSize(*faceplate), bounds));
    if (modeless_) {
        // Closing then deletes the dialog, which sets the QPointer in modelessOpen_ to null and
        // lets the element be opened afresh.
        faceplate->setAttribute(Qt::WA_DeleteOnClose);
        faceplate->setModal(false);
        modelessOpen_[key] = faceplate;
        faceplate->show();
        return;
    }
    // exec runs its own event loop, so the view timer goes on ticking while the dialog is open.
    // Nothing deletes the dialog on closing in this mode, so it is deleted here.
    faceplate->exec();
    delete faceplate;
}

void CTORQView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(192, 192, 192));
    if (!painter_.buffer().isNull()) p.drawImage(origin_, painter_.buffer());
}

void CTORQView::mouseMoveEvent(QMouseEvent* event) {
    if (HitAt(ToPicture(event->position())).target != Target::None) {
        setCursor(pointing_);
    } else {
        unsetCursor();
    }
}

void CTORQView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) ClickAt(ToPicture(event->position()));
}

QSize CTORQView::sizeHint() const {
    return painter_.pictureSize().isEmpty()
               ? QSize(ScreenPainter::kBlankWidth, ScreenPainter::kBlankHeight)
               : painter_.pictureSize();
}

} // namespace kestro::torq
