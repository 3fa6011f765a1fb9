/*
 * Edits a table of element rectangles in memory, driven by pointer positions in picture pixels.
 * Press records the starting point and decides between dragging a rectangle and drawing a rubber
 * band, Drag follows the pointer, and ReleaseAt ends the gesture, adding an element if it was a
 * band. The selection is an index into the table's elements, shared by the gestures, Assign and
 * DeleteSelected. Whatever changes the table also sets modified_.
 */
#include "torq/config/config_session.h"

#include <algorithm>

namespace kestro::torq {

// Sizes of at least 1 keep the upper bounds in ClampToPicture from falling below 0, for which
// std::clamp is undefined.
CConfigSession::CConfigSession(ZdtTable table, int width, int height)
    : table_(std::move(table)), width_(std::max(width, 1)), height_(std::max(height, 1)) {}

void CConfigSession::ClampToPicture(int& x, int& y) const {
    x = std::clamp(x, 0, width_ - 1);
    y = std::clamp(y, 0, height_ - 1);
}

// The pointer goes straight into the vector, so it must not be kept across an Add or Remove. It is
// null without a selection or with an index past the end.
ZdtElement* CConfigSession::Selected() {
    if (!selected_ || *selected_ >= table_.elements.size()) return nullptr;
    return &table_.elements[*selected_];
}

// The selected element comes first, so that it can still be dragged where the table's own search
// would find another one on top of it.
std::optional<std::size_t> CConfigSession::HitForPress(int x, int y) const {
    if (selected_ && *selected_ < table_.elements.size() &&
        table_.elements[*selected_].rect.Contains(x, y)) {
        return selected_;
    }
    return table_.At(x, y);
}

Grip CConfigSession::GripOf(const ZdtRect& r, int x, int y) {
    // In a rectangle narrower than two grips the nearer edge wins.
    auto side = [](int pos, int low, int high) {
        const bool nearLow = pos < low + kEdgeGrip;
        const bool nearHigh = pos >= high - kEdgeGrip;
        // The high edge is exclusive, so its last pixel is high - 1. If both edges are near in
        // 10..13, pixel 11 is 1 away from each and goes to the low side, while 12 goes to the high
        // side.
        if (nearLow && nearHigh) return pos - low <= high - 1 - pos ? -1 : 1;
        return nearLow ? -1 : (nearHigh ? 1 : 0);
    };
    const int h = side(x, r.left, r.right);
    const int v = side(y, r.top, r.bottom);
    if (h < 0 && v < 0) return Grip::TopLeft;
    if (h > 0 && v < 0) return Grip::TopRight;
    if (h < 0 && v > 0) return Grip::BottomLeft;
    if (h > 0 && v > 0) return Grip::BottomRight;
    if (h < 0) return Grip::Left;
    if (h > 0) return Grip::Right;
    if (v < 0) return Grip::Top;
    if (v > 0) return Grip::Bottom;
    return Grip::Move;
}

Grip CConfigSession::GripAt(int x, int y) const {
    const std::optional<std::size_t> hit = HitForPress(x, y);
    return hit ? GripOf(table_.elements[*hit].rect, x, y) : Grip::None;
}

void CConfigSession::Press(int x, int y) {
    ClampToPicture(x, y);
    pressX_ = pointerX_ = x;
    pressY_ = pointerY_ = y;
    if (const std::optional<std::size_t> hit = HitForPress(x, y)) {
        selected_ = hit;
        // The rectangle as it was at the press; Drag works from this copy and not from the current
        // one.
        pressRect_ = table_.elements[*hit].rect;
        grip_ = GripOf(pressRect_, x, y);
        drag_ = Phase::Rect;
    } else {
        // A press on empty ground clears the selection and starts a band.
        selected_.reset();
        grip_ = Grip::None;
        drag_ = Phase::Band;
    }
}

void CConfigSession::Drag(int x, int y) {
    ClampToPicture(x, y);
    pointerX_ = x;
    pointerY_ = y;
    ZdtElement* e = Selected();
    if (drag_ != Phase::Rect || e == nullptr) return;
    // Measured from the press and not from the last move, so nothing accumulates and returning to
    // the starting point restores the old rectangle.
    const int dx = x - pressX_;
    const int dy = y - pressY_;
    const ZdtRect p = pressRect_;
    ZdtRect r = p;
    const bool left = grip_ == Grip::Left || grip_ == Grip::TopLeft || grip_ == Grip::BottomLeft;
    const bool right =
        grip_ == Grip::Right || grip_ == Grip::TopRight || grip_ == Grip::BottomRight;
    const bool top = grip_ == Grip::Top || grip_ == Grip::TopLeft || grip_ == Grip::TopRight;
    const bool bottom =
        grip_ == Grip::Bottom || grip_ == Grip::BottomLeft || grip_ == Grip::BottomRight;
    if (grip_ == Grip::Move) {
        r = ZdtRect{p.left + dx, p.top + dy, p.right + dx, p.bottom + dy};
    } else {
        // A dragged edge stops one pixel short of the opposite one, so a rectangle cannot vanish
        // or turn over. With left 10, right 20 and dx 15, left becomes min(25, 19) = 19.
        if (left) r.left = std::min(p.left + dx, p.right - 1);
        if (right) r.right = std::max(p.right + dx, p.left + 1);
        if (top) r.top = std::min(p.top + dy, p.bottom - 1);
        if (bottom) r.bottom = std::max(p.bottom + dy, p.top + 1);
    }
    // A plain click moves nothing and therefore does not mark the table as modified.
    if (r.left != e->rect.left || r.top != e->rect.top || r.right != e->rect.right ||
        r.bottom != e->rect.bottom) {
        e->rect = r;
        modified_ = true;
    }
}

CConfigSession::Release CConfigSession::ReleaseAt(int x, int y) {
    // Takes in the final position, which may differ from that of the last move.
    Drag(x, y);
    const Phase was = drag_;
    drag_ = Phase::Idle;
    grip_ = Grip::None;
    if (was != Phase::Band) return Release::None;
    // The press point was clamped, so this one must be too before they are compared. A band
    // without width or height adds nothing.
    ClampToPicture(x, y);
    if (pressX_ == x || pressY_ == y) return Release::Empty;
    // Tested before Add, so that the caller can tell a full table from an empty band.
    if (table_.elements.size() >= ZdtTable::kMaxElements) return Release::Full;
    if (!table_.Add(pressX_, pressY_, x, y)) return Release::Empty;
    modified_ = true;
    return Release::Added;
}

std::optional<ZdtRect> CConfigSession::band() const {
    if (drag_ != Phase::Band) return std::nullopt;
    // The band may be drawn in any direction: from (50, 40) to (20, 60) it is left 20, top 40,
    // right 50, bottom 60.
    return ZdtRect{std::min(pressX_, pointerX_), std::min(pressY_, pointerY_),
                   std::max(pressX_, pointerX_), std::max(pressY_, pointerY_)};
}

std::optional<std::size_t> CConfigSession::SelectAt(int x, int y) {
    const std::optional<std::size_t> hit = table_.At(x, y);
    if (hit) selected_ = hit;
    return hit;
}

void CConfigSession::Select(std::optional<std::size_t> index) {
    // An index past the end means no selection.
    if (index && *index >= table_.elements.size()) index.reset();
    selected_ = index;
}

template <class P> bool CConfigSession::Store(int kind, P ZdtElement::*member, const P& p) {
    ZdtElement* e = Selected();
    if (e == nullptr) return false;
    // The parameters replace those of the given kind, but the rectangle stays the element's own:
    // whatever p carries there is overwritten on the next line.
    e->*member = p;
    (e->*member).rect = e->rect;
    e->kind = kind;
    modified_ = true;
    return true;
}

bool CConfigSession::Assign(const ZdtDigit& p) {
    return Store(ZdtDigit::kKind, &ZdtElement::digit, p);
}
bool CConfigSession::Assign(const ZdtBar& p) {
    return Store(ZdtBar::kKind, &ZdtElement::bar, p);
}
bool CConfigSession::Assign(const ZdtJump& p) {
    return Store(ZdtJump::kKind, &ZdtElement::jump, p);
}
bool CConfigSession::Assign(const ZdtModifier& p) {
    return Store(ZdtModifier::kKind, &ZdtElement::modifier, p);
}
bool CConfigSession::Assign(const ZdtBianzi& p) {
    return Store(ZdtBianzi::kKind, &ZdtElement::text, p);
}

bool CConfigSession::DeleteSelected() {
    if (!selected_ || !table_.Remove(*selected_)) return false;
    // The index would now name another element or none at all.
    selected_.reset();
    modified_ = true;
    return true;
}

std::optional<std::size_t> CConfigSession::FindUnconfigured() {
    const std::optional<std::size_t> found = table_.FirstUnconfigured();
    // With nothing found the selection is left alone.
    if (found) selected_ = found;
    return found;
}

} // namespace kestro::torq
