#include "torq/screens/torq_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <cstdio>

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
    return QCursor(pm, 12, 1);
}

} // namespace

CTORQView::CTORQView(link::StationClient& client, std::filesystem::path stationFolder,
                     QWidget* parent)
    : QWidget(parent), client_(client), folder_(std::move(stationFolder)),
      pointing_(PointingCursor()) {
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    viewTimer_.setInterval(1000);
    connect(&viewTimer_, &QTimer::timeout, this, &CTORQView::OnViewTimer);
    openFaceplate = [this](const BoundElement& e) { OpenDefaultFaceplate(e); };
}

CTORQView::~CTORQView() = default;

void CTORQView::LoadScreenList() {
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
}

void CTORQView::Rebind() {
    if (!listRead_) LoadScreenList();
    current_ = std::clamp(current_, 1, std::max(screenCount(), 1));
    BuildScreen();
    if (!firstShown_ && screenCount() > 0) {
        firstShown_ = true;
        updateGeometry();
        emit firstScreenShown(painter_.buffer().size());
    }
    ComposeNow();
    update();
}

void CTORQView::BuildScreen() {
    QImage picture;
    ZdtScreen zdt;
    if (current_ >= 1 && current_ <= screenCount()) {
        picture.load(QString::fromStdString(ScreenFile(current_, ".bmp").string()));
        zdt = ReadZdt(ScreenFile(current_, ".zdt"));
    }
    painter_.Load(std::move(picture), BindScreen(zdt, TablesOf(client_), screens_, current_));
}

std::filesystem::path CTORQView::ScreenFile(int screen, std::string_view extension) const {
    if (screen < 1 || screen > screenCount()) return {};
    // Screen names are GBK bytes; the station folder's files carry UTF-8 names.
    const std::string name = platform::GbkToUtf8(screens_[static_cast<std::size_t>(screen - 1)]);
    return platform::ResolvePath(".\\map\\" + name + std::string(extension), folder_);
}

void CTORQView::ComposeNow() {
    painter_.Compose(TablesOf(client_), blinkPhase_);
}

void CTORQView::OnRefreshed() {
    ComposeNow();
    update();
}

void CTORQView::OnViewTimer() {
    blinkPhase_ = !blinkPhase_;
    ComposeNow();
    update();
    if (onViewTick) onViewTick();
}

void CTORQView::StartViewTimer() {
    viewTimer_.start();
}
void CTORQView::StopViewTimer() {
    viewTimer_.stop();
}

void CTORQView::ShowScreen(int screen) {
    if (screenHeld_ || screen < 1 || screen > screenCount() || screen == current_) return;
    current_ = screen;
    BuildScreen();
    ComposeNow();
    update();
    emit screenChanged(current_);
}

void CTORQView::FirstScreen() {
    ShowScreen(1);
}
void CTORQView::PreviousScreen() {
    ShowScreen(std::max(current_ - 1, 1));
}
void CTORQView::NextScreen() {
    ShowScreen(std::min(current_ + 1, screenCount()));
}

CTORQView::Hit CTORQView::HitAt(QPoint p) const {
    auto find = [&](const auto& list) -> int {
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (list[i].rect.Contains(p.x(), p.y())) return static_cast<int>(i);
        }
        return -1;
    };
    if (int i = find(painter_.binding().faceplates); i >= 0) return {Target::Faceplate, i};
    if (int i = find(painter_.binding().jumps); i >= 0) return {Target::Jump, i};
    if (int i = find(painter_.binding().switchAreas); i >= 0) return {Target::Switch, i};
    return {};
}

void CTORQView::ClickAt(QPoint p) {
    const Hit hit = HitAt(p);
    const auto item = static_cast<std::size_t>(hit.item);
    switch (hit.target) {
    case Target::Faceplate:
        if (openFaceplate) openFaceplate(painter_.binding().faceplates[item].element);
        OnRefreshed();
        break;
    case Target::Jump:
        ShowScreen(painter_.binding().jumps[item].screen);
        break;
    case Target::Switch: {
        const int index = painter_.binding().switchAreas[item].element.index;
        if (index >= 1 && index <= client_.switchCount()) {
            client_.SetSwitch(index, client_.switches[static_cast<std::size_t>(index)].state == 0);
        }
        OnRefreshed();
        break;
    }
    case Target::None:
        break;
    }
}

void CTORQView::OpenDefaultFaceplate(const BoundElement& element) {
    OpenFaceplate(client_, element, this);
}

void CTORQView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(192, 192, 192));
    if (!painter_.buffer().isNull()) p.drawImage(0, 0, painter_.buffer());
}

void CTORQView::mouseMoveEvent(QMouseEvent* event) {
    if (HitAt(event->position().toPoint()).target != Target::None) {
        setCursor(pointing_);
    } else {
        unsetCursor();
    }
}

void CTORQView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) ClickAt(event->position().toPoint());
}

QSize CTORQView::sizeHint() const {
    return painter_.buffer().isNull()
               ? QSize(ScreenPainter::kBlankWidth, ScreenPainter::kBlankHeight)
               : painter_.buffer().size();
}

} // namespace kestro::torq
