#pragma once
// CConfigSession: one edit session of configuration mode, without a window. It holds the
// element table of the screen being edited (read from and written back to the screen's ".zdt"
// through ZdtTable), the selection and the drag in progress, and answers the hit tests the view
// needs for its pointer. Coordinates are view pixels; rectangles keep right and bottom
// exclusive, as the element files hold them.
//
// The pointer:
// - A left press outside every rectangle starts a rubber band; its release adds the normalised
//   rectangle spanning the two points as an element of kind 0 (an empty one adds nothing).
// - A left press inside a rectangle selects it and starts a drag decided by where it began:
//   within kEdgeGrip pixels inside one edge that edge follows the pointer, within kEdgeGrip of
//   two edges (a corner) both do, elsewhere the whole rectangle moves. The selected rectangle
//   is hit first where rectangles overlap, then the first in table order.
// - A right click selects the first rectangle in table order that contains the point.
//
// Settled here:
// - Edges and rectangles follow the pointer's offset from the press, so grabbing an edge a few
//   pixels inside does not make it jump; an edge stops one pixel before the opposite edge, so a
//   rectangle never becomes empty or turns inside out.
// - The pointer is held inside the picture (0..width-1, 0..height-1) while the button is down,
//   so every rectangle keeps at least the pixel under the pointer on the picture and can be
//   grabbed again.
// - Beyond ZdtTable::kMaxElements rectangles a release adds nothing and says so (Full); a file
//   with more blocks than that keeps them all.

#include <cstddef>
#include <optional>
#include <string>

#include "torq/screens/zdt_table.h"

namespace kestro::torq {

// What a press at a point would do; also selects the pointer's shape.
enum class Grip {
    None, // outside every rectangle: a rubber band
    Move, // inside, away from the edges
    Left,
    Right,
    Top,
    Bottom,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight,
};

class CConfigSession {
public:
    static constexpr int kEdgeGrip = 5; // px inside an edge that grab it

    // The table of the screen and the size of its picture in pixels.
    CConfigSession(ZdtTable table, int width, int height);

    const ZdtTable& table() const { return table_; }
    const std::vector<ZdtElement>& elements() const { return table_.elements; }
    std::optional<std::size_t> selected() const { return selected_; }
    // True once anything has changed since the session began.
    bool modified() const { return modified_; }

    // The left button.
    void Press(int x, int y);
    void Drag(int x, int y);
    enum class Release { None, Added, Empty, Full };
    Release ReleaseAt(int x, int y);
    bool dragging() const { return drag_ != Phase::Idle; }
    // The rubber band while one is drawn (normalised).
    std::optional<ZdtRect> band() const;
    // What a press at the point would grab (for the pointer's shape while hovering).
    Grip GripAt(int x, int y) const;
    // The grip of the drag in progress (None while idle or drawing a band).
    Grip activeGrip() const { return drag_ == Phase::Rect ? grip_ : Grip::None; }

    // The right button: selects the first element in table order containing the point.
    std::optional<std::size_t> SelectAt(int x, int y);
    void Select(std::optional<std::size_t> index);

    // Stores an editor's parameters into the selected element and sets its kind (1..5); the
    // element's rectangle stays. False without a selection.
    bool Assign(const ZdtDigit& p);
    bool Assign(const ZdtBar& p);
    bool Assign(const ZdtJump& p);
    bool Assign(const ZdtModifier& p);
    bool Assign(const ZdtBianzi& p);
    // Removes the selected element (the last one takes its place) and clears the selection.
    bool DeleteSelected();

    // Before a save: the first element of kind 0, now selected; nullopt when all are
    // configured and the text may be written.
    std::optional<std::size_t> FindUnconfigured();
    // The element file's text.
    std::string Text() const { return table_.Write(); }

private:
    enum class Phase { Idle, Band, Rect };
    ZdtElement* Selected();
    void ClampToPicture(int& x, int& y) const;
    std::optional<std::size_t> HitForPress(int x, int y) const;
    static Grip GripOf(const ZdtRect& r, int x, int y);
    template <class P> bool Store(int kind, P ZdtElement::*member, const P& p);

    ZdtTable table_;
    int width_;
    int height_;
    std::optional<std::size_t> selected_;
    bool modified_ = false;
    Phase drag_ = Phase::Idle;
    Grip grip_ = Grip::None;
    int pressX_ = 0;
    int pressY_ = 0;
    int pointerX_ = 0;
    int pointerY_ = 0;
    ZdtRect pressRect_; // the selected rectangle when the drag began
};

} // namespace kestro::torq
