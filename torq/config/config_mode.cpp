/*
 * Turns the station's view into an editor for the current screen's element table by filtering its
 * events. Enter loads the picture and the table into a CConfigSession; from then on eventFilter
 * paints the view itself and hands the mouse, converted to picture pixels, to the session. Editor
 * dialogs return their parameters to the session, and Leave writes its table back to the file. The
 * existence of session_ is the on/off state that the handlers test, and End undoes what Enter set
 * on the view.
 */
#include "torq/config/config_mode.h"

#include <QAction>
#include <QActionGroup>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>

#include "link/station_client.h"
#include "platform/message_box.h"
#include "platform/text.h"
#include "torq/config/config_texts.h"
#include "torq/config/zutai_dialogs.h"
#include "torq/screens/screen_binding.h"
#include "torq/screens/screen_painter.h"
#include "torq/screens/torq_view.h"

namespace kestro::torq {
namespace {

// The texts in config_text are UTF-8. Qt calls take them through U, platform::MessageBox takes GBK
// bytes through Gbk.
QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

std::string Gbk(const char* utf8) {
    return platform::Utf8ToGbk(utf8);
}

constexpr QRgb kFrame = qRgb(0, 255, 0);
constexpr QRgb kSelectedFrame = qRgb(255, 0, 0);
constexpr QRgb kBackground = qRgb(192, 192, 192);

// The pixels l..r-1 x t..b-1 of an element, outlined.
QRect Outline(const ZdtRect& r) {
    // A one-pixel pen draws a QRect one pixel wider and higher than its size, hence the - 1. With
    // left 10 and right 20 the width passed is 9 and pixels 10..19 are covered. The max keeps an
    // empty rectangle from getting a negative size.
    return QRect(r.left, r.top, std::max(r.width() - 1, 0), std::max(r.height() - 1, 0));
}

// The names of one table, records 1..n (record 0 is the spare).
template <class Records> void AddNames(QStringList& out, const Records& records) {
    for (std::size_t i = 1; i < records.size(); ++i) {
        const std::string_view name = RecordName(records[i].name);
        // Records without a name are unused and are not offered. Names are stored in GBK, while
        // the dialogs want QString.
        if (!name.empty()) out << QString::fromStdString(platform::GbkToUtf8(name));
    }
}

// The name becomes part of the path of the files that are read and later overwritten, so a name
// that could lead to another directory is refused, as is an empty one.
bool Configurable(const std::string& gbkName) {
    return !gbkName.empty() && gbkName.find_first_of("/\\:") == std::string::npos &&
           gbkName != "." && gbkName != "..";
}

} // namespace

// The three modal steps are std::function members, so a caller can replace them and drive the mode
// without any window opening.
CConfigMode::CConfigMode(CTORQView& view, link::StationClient& client, QObject* parent)
    : QObject(parent), view_(view), client_(client) {
    askYesNo = [this](const QString& text, const QString& caption) {
        // Yes is the default button, so Enter saves. Closing the box or pressing Escape counts as
        // No, which in Leave drops the edits.
        return QMessageBox::question(&view_, caption, text, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::Yes) == QMessageBox::Yes;
    };
    chooseFromMenu = [this](QPoint globalPos, int checkedKind) {
        return MenuDefault(globalPos, checkedKind);
    };
    runEditor = [](CZutaiDlg& editor) { return editor.exec() == QDialog::Accepted; };
}

// Qt removes the event filter with this object; the view may be gone already when the frame
// deletes its children.
CConfigMode::~CConfigMode() = default;

void CConfigMode::Toggle() {
    if (active()) {
        Leave();
    } else {
        Enter();
    }
}

bool CConfigMode::Enter() {
    // Entering twice must not reload the table, which would lose the edits made so far.
    if (active()) return true;
    const int screen = view_.currentScreen();
    // Screens count from 1 and their names from 0. The range is tested first, so the index screen
    // - 1 is valid when the name is read.
    if (screen < 1 || screen > view_.screenCount() ||
        !Configurable(view_.screenNames()[static_cast<std::size_t>(screen - 1)])) {
        platform::MessageBox(Gbk(config_text::kNoScreen), Gbk(config_text::kConfigCaption),
                             platform::Icon::Warning);
        return false;
    }
    // Kept for Leave, which saves to this same path.
    file_ = view_.ScreenFile(screen, ".zdt");
    picture_ = QImage();
    picture_.load(QString::fromStdString(view_.ScreenFile(screen, ".bmp").string()));
    // A picture that cannot be loaded is no reason to refuse: a blank grey page takes its place
    // and the elements can still be edited.
    if (picture_.isNull()) {
        picture_ =
            QImage(ScreenPainter::kBlankWidth, ScreenPainter::kBlankHeight, QImage::Format_RGB32);
        picture_.fill(kBackground);
    } else {
        // Render paints on a copy of this image, and QPainter cannot paint on a palette image,
        // which a .bmp may well be.
        picture_ = picture_.convertToFormat(QImage::Format_RGB32);
    }
    ZdtTable table = ZdtTable::Read(file_);
    // Read and reported before the table is moved into the session below.
    if (table.skipped > 0) {
        platform::MessageBox(platform::GbkFormat(config_text::kBadBlocks,
                                                 platform::Utf8ToGbk(file_.string()).c_str(),
                                                 static_cast<int>(table.skipped)),
                             Gbk(config_text::kConfigCaption), platform::Icon::Warning);
    }
    // From here active() is true. The picture must be final by now, since its size bounds the
    // coordinates of the session.
    session_ =
        std::make_unique<CConfigSession>(std::move(table), picture_.width(), picture_.height());
    view_.SetScreenHeld(true);
    // The old policy is remembered for End. StrongFocus lets the view take the keyboard on a
    // click, without which the Delete key would not arrive.
    viewFocus_ = view_.focusPolicy();
    view_.setFocusPolicy(Qt::StrongFocus);
    view_.installEventFilter(this);
    view_.update();
    return true;
}

bool CConfigMode::Leave() {
    if (!active()) return true;
    if (!askYesNo(U(config_text::kLeaveQuestion), U(config_text::kLeaveCaption))) {
        End();
        return true;
    }
    // FindUnconfigured also selects the element it finds, so the update shows it in red while the
    // message is up.
    if (session_->FindUnconfigured()) {
        view_.update();
        platform::MessageBox(Gbk(config_text::kUnconfigured), platform::ErrorCaption(),
                             platform::Icon::Warning);
        return false;
    }
    std::string error;
    // The session holds the only copy of the edits, so End may run only after the save has
    // succeeded. On failure the mode stays on and the user can try again.
    if (!session_->table().Save(file_, error)) {
        platform::MessageBox(
            platform::GbkFormat(config_text::kCannotWrite, platform::Utf8ToGbk(error).c_str()),
            platform::ErrorCaption(), platform::Icon::Warning);
        return false;
    }
    End();
    return true;
}

// Common exit for saved and dropped edits. The filter and the session go first, so that the view
// paints itself again; Rebind comes last, when the hold, the focus policy and the cursor are back
// as they were.
void CConfigMode::End() {
    view_.removeEventFilter(this);
    session_.reset();
    picture_ = QImage();
    view_.SetScreenHeld(false);
    view_.setFocusPolicy(viewFocus_);
    view_.unsetCursor();
    view_.Rebind();
}

// The point is in picture pixels: eventFilter has converted it with ToPicture. The same holds for
// the other pointer methods.
void CConfigMode::PressAt(QPoint p) {
    if (!active()) return;
    session_->Press(p.x(), p.y());
    ShowCursor(session_->activeGrip());
    view_.update();
}

void CConfigMode::DragTo(QPoint p) {
    if (!active()) return;
    // Moves arrive with and without a button held; the session knows which, because only a press
    // starts a drag.
    if (session_->dragging()) {
        session_->Drag(p.x(), p.y());
        ShowCursor(session_->activeGrip());
        view_.update();
    } else {
        // Over the selected rectangle the pointer tells what a press there would drag.
        const std::optional<std::size_t> selected = session_->selected();
        // GripAt looks at the selected element before any other, so the cursor belongs to this
        // rectangle even where another one overlaps it.
        const bool over = selected && session_->elements()[*selected].rect.Contains(p.x(), p.y());
        ShowCursor(over ? session_->GripAt(p.x(), p.y()) : Grip::None);
    }
}

void CConfigMode::ReleaseAt(QPoint p) {
    if (!active()) return;
    // The session has ended the drag before any message opens. The box runs its own event loop,
    // and a repaint during it no longer shows the rubber band.
    const CConfigSession::Release r = session_->ReleaseAt(p.x(), p.y());
    view_.update();
    if (r == CConfigSession::Release::Full) {
        platform::MessageBox(Gbk(config_text::kTableFull), platform::ErrorCaption(),
                             platform::Icon::Warning);
    }
}

void CConfigMode::ContextAt(QPoint p, QPoint globalPos) {
    if (!active()) return;
    // Unlike a press, this does not prefer the selected element where several overlap. A miss
    // opens no menu and keeps the selection.
    const std::optional<std::size_t> hit = session_->SelectAt(p.x(), p.y());
    if (!hit) return;
    // Painted at once, not merely scheduled as with update(), so that the red frame is visible
    // before the modal menu opens.
    view_.repaint();
    const int entry = chooseFromMenu(globalPos, session_->elements()[*hit].kind);
    if (entry != 0) ChooseEntry(entry);
}

void CConfigMode::ChooseEntry(int entry) {
    if (!active() || !session_->selected()) return;
    // A copy, because the editor runs an event loop and a reference into the element vector would
    // not survive a change of the table.
    const ZdtElement element = session_->elements()[*session_->selected()];
    QStringList tags;
    const ElementTables tables = TablesOf(client_);
    AddNames(tags, tables.regulators);
    AddNames(tags, tables.gauges);
    AddNames(tags, tables.manuals);
    AddNames(tags, tables.switches);
    // The element changes only if the editor was accepted and has parameters. The parameter type
    // picks the Assign overload, which also sets the kind: a bar editor opened on a digit element
    // turns it into a bar, while cancelling leaves it a digit.
    auto edit = [&](auto& editor) {
        if (runEditor(editor) && editor.params()) session_->Assign(*editor.params());
    };
    switch (entry) {
    case ZdtDigit::kKind: {
        CZutaiDigit editor(DigitFieldsOf(element), tags, &view_);
        edit(editor);
        break;
    }
    case ZdtBar::kKind: {
        CZutaiBar editor(BarFieldsOf(element), tags, &view_);
        edit(editor);
        break;
    }
    case ZdtJump::kKind: {
        // A jump may name a screen as well as an element, so its list is the tags, then the screen
        // names, then three fixed page names.
        QStringList targets = tags;
        for (const std::string& name : view_.screenNames())
            targets << QString::fromStdString(platform::GbkToUtf8(name));
        targets << "BKPage"
                << "FFPage"
                << "PageFirst";
        CZutaiJump editor(JumpFieldsOf(element), targets, &view_);
        edit(editor);
        break;
    }
    case ZdtModifier::kKind: {
        CZutaiModifier editor(ModifierFieldsOf(element), tags, &view_);
        edit(editor);
        break;
    }
    case ZdtBianzi::kKind: {
        CZutaiBianzi editor(BianziFieldsOf(element), tags, &view_);
        edit(editor);
        break;
    }
    case kDeleteEntry:
        session_->DeleteSelected();
        break;
    default:
        break;
    }
    view_.update();
}

int CConfigMode::MenuDefault(QPoint globalPos, int checkedKind) {
    QMenu menu(U(config_text::kMenuTitle), &view_);
    // The group makes the five kinds exclusive, like radio buttons. For an element of kind 0 none
    // of them is checked.
    QActionGroup kinds(&menu);
    for (int kind = 1; kind <= 5; ++kind) {
        QAction* a = menu.addAction(U(config_text::kKindNames[kind]));
        a->setCheckable(true);
        a->setChecked(kind == checkedKind);
        a->setData(kind);
        kinds.addAction(a);
    }
    menu.addSeparator();
    menu.addAction(U(config_text::kDelete))->setData(kDeleteEntry);
    // exec returns null when the menu is dismissed. That becomes 0, which ContextAt takes as
    // nothing to do.
    const QAction* chosen = menu.exec(globalPos);
    return chosen != nullptr ? chosen->data().toInt() : 0;
}

QImage CConfigMode::Render() const {
    if (!active()) return {};
    // QImage shares its pixels until one copy is painted on, so picture_ itself never gets frames
    // drawn into it.
    QImage image = picture_;
    QPainter p(&image);
    p.setBrush(Qt::NoBrush);
    const std::optional<std::size_t> selected = session_->selected();
    const std::vector<ZdtElement>& elements = session_->elements();
    p.setPen(QColor::fromRgb(kFrame));
    for (std::size_t i = 0; i < elements.size(); ++i) {
        // An empty optional differs from every index, so without a selection all frames are drawn
        // here in green.
        if (i != selected) p.drawRect(Outline(elements[i].rect));
    }
    // The selected frame last, so that no other frame covers it.
    if (selected && *selected < elements.size()) {
        p.setPen(QColor::fromRgb(kSelectedFrame));
        p.drawRect(Outline(elements[*selected].rect));
    }
    if (const std::optional<ZdtRect> band = session_->band()) {
        p.setPen(QColor::fromRgb(kFrame));
        p.drawRect(Outline(*band));
    }
    return image;
}

void CConfigMode::ShowCursor(Grip grip) {
    switch (grip) {
    case Grip::None:
        view_.unsetCursor();
        break;
    case Grip::Move:
        view_.setCursor(Qt::SizeAllCursor);
        break;
    case Grip::Left:
    case Grip::Right:
        view_.setCursor(Qt::SizeHorCursor);
        break;
    case Grip::Top:
    case Grip::Bottom:
        view_.setCursor(Qt::SizeVerCursor);
        break;
    // SizeFDiagCursor slants from top left to bottom right, SizeBDiagCursor from bottom left to
    // top right, hence the pairing of opposite corners.
    case Grip::TopLeft:
    case Grip::BottomRight:
        view_.setCursor(Qt::SizeFDiagCursor);
        break;
    case Grip::TopRight:
    case Grip::BottomLeft:
        view_.setCursor(Qt::SizeBDiagCursor);
        break;
    }
}

// Returning true keeps the event from the view. Events not handled here reach it as usual.
bool CConfigMode::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &view_ || !active()) return QObject::eventFilter(watched, event);
    switch (event->type()) {
    // Painting a widget from a filter is allowed because its paint event is being delivered. The
    // whole view is filled first, since the scaled picture need not cover it.
    case QEvent::Paint: {
        QPainter p(&view_);
        p.fillRect(view_.rect(), QColor::fromRgb(kBackground));
        // The editor works in picture pixels; it is drawn at the view's scale.
        const QImage picture = Render();
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(view_.ToView({0, 0, picture.width(), picture.height()}), picture);
        return true;
    }
    case QEvent::MouseButtonPress:
    // Qt delivers the second press of a double click as this event. Taking it as a press gives the
    // release that follows its matching start.
    case QEvent::MouseButtonDblClick: {
        auto* m = static_cast<QMouseEvent*>(event);
        if (m->button() == Qt::LeftButton) PressAt(view_.ToPicture(m->position()));
        if (m->button() == Qt::RightButton)
            ContextAt(view_.ToPicture(m->position()), m->globalPosition().toPoint());
        return true;
    }
    case QEvent::MouseMove:
        DragTo(view_.ToPicture(static_cast<QMouseEvent*>(event)->position()));
        return true;
    case QEvent::MouseButtonRelease: {
        auto* m = static_cast<QMouseEvent*>(event);
        if (m->button() == Qt::LeftButton) ReleaseAt(view_.ToPicture(m->position()));
        return true;
    }
    // The right press has already opened the element menu; swallowing this event keeps a second
    // menu from following it.
    case QEvent::ContextMenu:
        return true;
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete && session_->selected()) {
            ChooseEntry(kDeleteEntry);
            return true;
        }
        // Other keys, and Delete with nothing selected, go on to the view.
        return false;
    default:
        return QObject::eventFilter(watched, event);
    }
}

} // namespace kestro::torq
