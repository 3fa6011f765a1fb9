// The edit session of configuration mode without a window: drawing, selecting, the drags by
// where they begin, the element menu's assignment and delete, and the rule that keeps a table
// with an unconfigured rectangle from being saved.

#include <gtest/gtest.h>

#include "torq/config/config_session.h"

namespace kestro::torq {
namespace {

// Checks the edit session through pointer positions in picture coordinates, with no view or file.
// A stroke is a Press, optional Drags and a ReleaseAt whose result tells whether a rectangle was
// added: a press on an element selects and changes it, one beside them draws anew. Assign and
// DeleteSelected then act on the selection, and FindUnconfigured is asked before Text gives what
// would be saved. Several tests start from ThreeJumps, which goes through these same steps and
// hands back a fresh session.
ZdtJump Jump(const char* target) {
    ZdtJump j;
    j.target = target;
    return j;
}

// A 640 x 480 picture with three jumps, 100..200 x 100..160, 300..340 x 100..120, 400..440 x
// 100..120.
CConfigSession ThreeJumps() {
    CConfigSession s(ZdtTable{}, 640, 480);
    const int rects[3][4] = {{100, 100, 200, 160}, {300, 100, 340, 120}, {400, 100, 440, 120}};
    const char* targets[3] = {"FIC101", "HC103", "P101"};
    for (int i = 0; i < 3; ++i) {
        // Each stroke has to begin outside the rectangles already drawn, otherwise it would move
        // or resize one instead of adding.
        s.Press(rects[i][0], rects[i][1]);
        s.Drag(rects[i][2], rects[i][3]);
        EXPECT_EQ(s.ReleaseAt(rects[i][2], rects[i][3]), CConfigSession::Release::Added);
        // Assign needs a selection, so the new rectangle, whose index equals the loop count, is
        // selected explicitly.
        s.Select(static_cast<std::size_t>(i));
        EXPECT_TRUE(s.Assign(Jump(targets[i])));
    }
    // Callers start with nothing selected, so a selection they find later comes from their own
    // steps.
    s.Select(std::nullopt);
    return s;
}

void ExpectRect(const ZdtRect& r, int l, int t, int rr, int b, const char* name) {
    EXPECT_EQ(r.left, l) << name;
    EXPECT_EQ(r.top, t) << name;
    EXPECT_EQ(r.right, rr) << name;
    EXPECT_EQ(r.bottom, b) << name;
}

TEST(ConfigSession, DrawingAddsNormalisedRectanglesOfKindZero) {
    CConfigSession s(ZdtTable{}, 640, 480);
    EXPECT_FALSE(s.modified());
    s.Press(50, 60);
    s.Drag(20, 10);
    ASSERT_TRUE(s.band());
    // The drag runs up and to the left, yet the band already has its corners in order before the
    // release.
    ExpectRect(*s.band(), 20, 10, 50, 60, "rubber band while held");
    EXPECT_EQ(s.ReleaseAt(20, 10), CConfigSession::Release::Added);
    EXPECT_FALSE(s.band());
    ASSERT_EQ(s.elements().size(), 1u);
    ExpectRect(s.elements()[0].rect, 20, 10, 50, 60, "added");
    EXPECT_EQ(s.elements()[0].kind, 0);
    EXPECT_TRUE(s.modified());

    // A click, or a release on the same row or column, adds nothing.
    s.Press(300, 300);
    EXPECT_EQ(s.ReleaseAt(300, 300), CConfigSession::Release::Empty);
    s.Press(300, 300);
    // Fifty rows high but zero columns wide, which counts as empty just like a click.
    EXPECT_EQ(s.ReleaseAt(300, 350), CConfigSession::Release::Empty);
    // The pointer is held on the picture.
    s.Press(600, 400);
    EXPECT_EQ(s.ReleaseAt(900, -40), CConfigSession::Release::Added);
    // 900 is held at 639 and -40 at 0, the limits of a 640 x 480 picture; ordering the corners
    // then gives 600, 0, 639, 400.
    ExpectRect(s.elements()[1].rect, 600, 0, 639, 400, "held on the picture");
    EXPECT_EQ(s.elements().size(), 2u);
}

TEST(ConfigSession, DragChangesTheRectangleByWhereItBegan) {
    struct Row {
        const char* name;
        int x, y;   // press
        int dx, dy; // pointer offset
        Grip grip;
        int l, t, r, b;
    };
    // The rectangle is 100..200 x 100..160; edges grab 5 pixels inside.
    const Row rows[] = {
        {"inside moves", 150, 130, 10, -20, Grip::Move, 110, 80, 210, 140},
        {"left edge", 104, 130, -12, 7, Grip::Left, 88, 100, 200, 160},
        {"just beside the left grip moves", 105, 130, 1, 0, Grip::Move, 101, 100, 201, 160},
        {"right edge", 195, 130, 10, 0, Grip::Right, 100, 100, 210, 160},
        {"top edge", 150, 100, 0, -30, Grip::Top, 100, 70, 200, 160},
        {"bottom edge", 150, 159, 3, 11, Grip::Bottom, 100, 100, 200, 171},
        {"top-left corner", 101, 102, -10, -5, Grip::TopLeft, 90, 95, 200, 160},
        {"top-right corner", 198, 101, 4, 4, Grip::TopRight, 100, 104, 204, 160},
        {"bottom-left corner", 100, 158, 6, 6, Grip::BottomLeft, 106, 100, 200, 166},
        {"bottom-right corner", 199, 159, 5, 5, Grip::BottomRight, 100, 100, 205, 165},
        {"left edge stops before the right", 102, 130, 300, 0, Grip::Left, 199, 100, 200, 160},
        {"top edge stops before the bottom", 150, 101, 0, 300, Grip::Top, 100, 159, 200, 160},
        {"a move held on the picture", 150, 130, -500, 0, Grip::Move, -50, 100, 50, 160},
    };
    for (const Row& row : rows) {
        // A new session for each row, so that no row starts from the rectangle another has
        // changed.
        CConfigSession s = ThreeJumps();
        EXPECT_EQ(s.GripAt(row.x, row.y), row.grip) << row.name;
        s.Press(row.x, row.y);
        EXPECT_EQ(s.selected(), std::optional<std::size_t>(0)) << row.name;
        EXPECT_EQ(s.activeGrip(), row.grip) << row.name;
        // The halfway drag checks that offsets count from the press: in the first row 5 and then
        // 10 must end at 110, not 115.
        s.Drag(row.x + row.dx / 2, row.y + row.dy / 2);
        EXPECT_EQ(s.ReleaseAt(row.x + row.dx, row.y + row.dy), CConfigSession::Release::None)
            << row.name;
        ExpectRect(s.elements()[0].rect, row.l, row.t, row.r, row.b, row.name);
        EXPECT_EQ(s.elements()[0].kind, 3) << row.name << ": the parameters stay";
        EXPECT_EQ(s.elements()[0].jump.target, "FIC101") << row.name;
        EXPECT_EQ(s.elements().size(), 3u) << row.name << ": a drag adds nothing";
    }
}

TEST(ConfigSession, SelectionFollowsTheButtons) {
    CConfigSession s = ThreeJumps();
    // Overlap the second rectangle with a larger one drawn after it.
    s.Press(290, 90);
    // Begun at 290,90, outside the second rectangle, and drawn around it; the new one gets index
    // 3.
    ASSERT_EQ(s.ReleaseAt(350, 130), CConfigSession::Release::Added);
    EXPECT_EQ(s.SelectAt(320, 110), std::optional<std::size_t>(1)) << "first in table order";
    EXPECT_EQ(s.SelectAt(295, 95), std::optional<std::size_t>(3));
    // A left press where both overlap keeps the selected one.
    s.Press(320, 110);
    EXPECT_EQ(s.selected(), std::optional<std::size_t>(3));
    // Ends the stroke where it began, so the overlapping rectangles keep their places for the
    // checks below.
    s.ReleaseAt(320, 110);
    // Outside every rectangle: no selection, and a right click there selects nothing.
    s.Press(10, 400);
    EXPECT_EQ(s.selected(), std::nullopt);
    s.ReleaseAt(10, 400);
    EXPECT_EQ(s.SelectAt(10, 400), std::nullopt);
    EXPECT_EQ(s.selected(), std::nullopt);
    EXPECT_EQ(s.GripAt(10, 400), Grip::None);
    EXPECT_FALSE(s.Assign(Jump("X"))) << "nothing selected";
}

TEST(ConfigSession, DeletingTheMiddleOfThreeMovesTheThirdIntoItsPlace) {
    CConfigSession s = ThreeJumps();
    ASSERT_EQ(s.SelectAt(310, 110), std::optional<std::size_t>(1));
    EXPECT_TRUE(s.DeleteSelected());
    EXPECT_EQ(s.selected(), std::nullopt);
    ASSERT_EQ(s.elements().size(), 2u);
    // The order of the remaining elements is kept: P101 moves from index 2 to 1, and the saved
    // text follows that order.
    EXPECT_EQ(s.elements()[1].jump.target, "P101");
    EXPECT_EQ(s.FindUnconfigured(), std::nullopt);
    EXPECT_EQ(s.Text(), "3 *****************\n100 100 200 160\nFIC101\n0\n"
                        "3 *****************\n400 100 440 120\nP101\n0\n");
    EXPECT_FALSE(s.DeleteSelected()) << "no selection";

    CConfigSession one(ZdtTable{}, 100, 100);
    one.Press(10, 10);
    // No Drag came before; the release position alone completes the rectangle.
    one.ReleaseAt(20, 20);
    one.SelectAt(15, 15);
    EXPECT_TRUE(one.DeleteSelected());
    EXPECT_TRUE(one.elements().empty());
    EXPECT_EQ(one.FindUnconfigured(), std::nullopt);
    EXPECT_EQ(one.Text(), "") << "an empty table saves an empty file";
}

TEST(ConfigSession, AnUnconfiguredRectangleIsFoundAndSelected) {
    CConfigSession s = ThreeJumps();
    s.Press(10, 300);
    s.ReleaseAt(60, 330);
    // Selects another element first, so the selection of index 3 below must come from
    // FindUnconfigured.
    s.SelectAt(150, 130);
    EXPECT_EQ(s.FindUnconfigured(), std::optional<std::size_t>(3));
    EXPECT_EQ(s.selected(), std::optional<std::size_t>(3));
    // Giving it a kind lets it be saved; its rectangle stays where it was drawn.
    ZdtDigit d;
    d.tag = "TI101";
    d.width = 8;
    d.decimals = 2;
    // The parameters carry no rectangle set here; Assign has to keep the drawn one, as the last
    // check confirms.
    EXPECT_TRUE(s.Assign(d));
    EXPECT_EQ(s.FindUnconfigured(), std::nullopt);
    EXPECT_EQ(s.elements()[3].kind, 1);
    ExpectRect(s.elements()[3].rect, 10, 300, 60, 330, "assigned");
}

TEST(ConfigSession, TheTableStopsGrowingAtItsLimitAndKeepsWhatItRead) {
    std::string text;
    // Two more than the limit. Parse does not apply it, since dropping the surplus would lose
    // elements at the next save.
    for (std::size_t i = 0; i < ZdtTable::kMaxElements + 2; ++i)
        text += "3 *****************\n0 0 10 10\nP" + std::to_string(i) + "\n0\n";
    text += "3 *****************\n0 0 10 10\n"; // cut: skipped and counted
    const ZdtTable read = ZdtTable::Parse(text);
    EXPECT_EQ(read.elements.size(), ZdtTable::kMaxElements + 2) << "a save loses none";
    EXPECT_EQ(read.skipped, 1u);

    CConfigSession s(read, 640, 480);
    s.Press(100, 100);
    // Drawn clear of the elements at 0..10, so this is a new rectangle; the limit is reported on
    // release and nothing is added.
    EXPECT_EQ(s.ReleaseAt(120, 120), CConfigSession::Release::Full);
    EXPECT_EQ(s.elements().size(), ZdtTable::kMaxElements + 2);
    // Writing and reading back keeps the surplus elements too, while the cut block does not come
    // back as one.
    EXPECT_EQ(ZdtTable::Parse(s.Text()).elements.size(), ZdtTable::kMaxElements + 2);
}

} // namespace
} // namespace kestro::torq
