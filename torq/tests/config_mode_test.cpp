// Configuration mode on a view over a station client whose tables are filled by hand, in a
// copy of the fixture station: deleting and saving, the save refused for an unconfigured
// rectangle, the editors reached through the element menu, a file that cannot be written, and a
// saved file that binds the same elements and renders the same image as the screen painter.

#include <gtest/gtest.h>

#include <QPainter>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "link/station_client.h"
#include "platform/event_loop.h"
#include "platform/message_box.h"
#include "screen_test_support.h"
#include "torq/app/commands.h"
#include "torq/app/main_frame.h"
#include "torq/app/torq_doc.h"
#include "torq/config/config_mode.h"
#include "torq/config/config_texts.h"
#include "torq/config/zutai_dialogs.h"
#include "torq/screens/screen_painter.h"
#include "torq/screens/torq_view.h"

namespace kestro::torq {
namespace {

namespace fs = std::filesystem;

// Drives configuration mode by presses, menu choices and prepared answers in place of a user, and
// judges it by the element file on disk, the view's binding and rendered pixels. The fixture's
// callbacks record what the mode asks and reply from answer_ and menuEntry_, so a test sets those
// before the call that asks. The usual path is to enter, edit through the mode, read the session,
// and leave; leaving saves or drops the edits by the answer, and the view is then bound from the
// file. A MessageCapture has to exist before the step whose message boxes are to be examined.
std::string ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    // A file that cannot be opened reads as an empty string, so a comparison with expected text
    // fails instead of throwing.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteText(const fs::path& file, const std::string& text) {
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before a following Rebind reads it.
    std::ofstream(file, std::ios::binary) << text;
}

// Tables are filled directly and the client is not connected here, so what binds depends on the
// copied files and the plant's tables alone.
class ConfigMode : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes first because Qt needs its application object before the first widget, and the
        // view is one.
        testing::App();
        std::string tmpl = (fs::path(::testing::TempDir()) / "torq_config_XXXXXX").string();
        // mkdtemp writes the generated name over the XXXXXX in place, hence the writable string,
        // and creates the directory that the copy then fills.
        root_ = mkdtemp(tmpl.data());
        fs::copy(testing::FixtureStation(), root_, fs::copy_options::recursive);
        // 640 x 480 with 91-grey equipment in the switch area of XS103 and a green lamp in the
        // blinking area of P101, so that the recolouring shows in the rendering.
        QImage main(640, 480, QImage::Format_RGB32);
        main.fill(QColor(200, 200, 200));
        QPainter p(&main);
        // Covers x 505 to 534 and y 102 to 117, so the point 520,110 probed in a later test lies
        // in the grey.
        p.fillRect(505, 102, 30, 16, QColor(91, 91, 91));
        p.fillRect(205, 165, 30, 30, QColor(0, 255, 0));
        // Ends painting before the image is saved; the painter would otherwise stay active on it
        // until the end of SetUp.
        p.end();
        // A failure here ends SetUp before the view is made, and GoogleTest then skips the test
        // body.
        ASSERT_TRUE(main.save(
            QString::fromStdString((zdtFile().parent_path() / "main.bmp").string()), "BMP"));
        const testing::Plant plant;
        client_.regulators = plant.regulators;
        client_.gauges = plant.gauges;
        client_.manuals = plant.manuals;
        client_.switches = plant.switches;
        view_ = std::make_unique<CTORQView>(client_, root_);
        view_->Rebind();
        mode_ = std::make_unique<CConfigMode>(*view_, client_);
        // Caption and text are joined into one string, so a single comparison checks both and the
        // vector's length shows how often the mode asked.
        mode_->askYesNo = [this](const QString& text, const QString& caption) {
            questions_.push_back((caption + ": " + text).toStdString());
            return answer_;
        };
        // Reads menuEntry_ at the time of the call, so a test can change the choice between two
        // right clicks without replacing the callback.
        mode_->chooseFromMenu = [this](QPoint, int checkedKind) {
            checkedKinds_.push_back(checkedKind);
            return menuEntry_;
        };
    }
    void TearDown() override {
        // The mode was built on a reference to the view and therefore goes first.
        mode_.reset();
        view_.reset();
        // With an error code remove_all reports a failed cleanup here instead of throwing out of
        // TearDown.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    fs::path zdtFile() const { return root_ / "MAP/main.zdt"; }

    // Draws a rectangle with the left button.
    void Draw(QPoint from, QPoint to) {
        mode_->PressAt(from);
        mode_->DragTo(to);
        mode_->ReleaseAt(to);
    }

    fs::path root_;
    platform::PollLoop loop_;
    // Declared after loop_, which it takes in its constructor; members are destroyed in reverse
    // order, so the client goes before its loop.
    link::StationClient client_{loop_};
    std::unique_ptr<CTORQView> view_;
    std::unique_ptr<CConfigMode> mode_;
    bool answer_ = true;
    // At 0 a right click selects the element and does nothing more; the unwritable-file test
    // relies on this and deletes afterwards through ChooseEntry.
    int menuEntry_ = 0;
    std::vector<std::string> questions_;
    std::vector<int> checkedKinds_;
};

TEST_F(ConfigMode, DeletingTheMiddleOfThreeElementsSavesTheNewOrder) {
    // A block gives its kind, then left, top, right and bottom, then the tag. The rectangles do
    // not overlap, so the right click at 510,45 can only hit the second, 500..540 x 40..60.
    WriteText(zdtFile(), "3 *****************\n500 10 540 30\nFIC101\n0\n"
                         "3 *****************\n500 40 540 60\nHC103\n0\n"
                         "3 *****************\n500 70 540 90\nP101\n0\n");
    view_->Rebind();
    ASSERT_EQ(view_->binding().faceplates.size(), 3u);
    ASSERT_TRUE(mode_->Enter());
    ASSERT_EQ(mode_->session()->elements().size(), 3u);

    menuEntry_ = CConfigMode::kDeleteEntry;
    mode_->ContextAt({510, 45}, {0, 0});
    EXPECT_EQ(checkedKinds_, std::vector<int>{3}) << "the present kind is checked";
    ASSERT_EQ(mode_->session()->elements().size(), 2u);
    EXPECT_EQ(mode_->session()->selected(), std::nullopt);

    // Captured before leaving so that a refusal or write error would be noticed; the save is
    // expected to show no box.
    platform::MessageCapture boxes;
    EXPECT_TRUE(mode_->Leave());
    EXPECT_EQ(questions_, std::vector<std::string>{"退出组态模式: 是否保存修改内容？"});
    EXPECT_TRUE(boxes.messages().empty());
    EXPECT_FALSE(mode_->active());
    // The whole text is compared, so a leftover of the deleted block or a changed order would
    // show, not just a wrong count.
    EXPECT_EQ(ReadText(zdtFile()), "3 *****************\n500 10 540 30\nFIC101\n0\n"
                                   "3 *****************\n500 70 540 90\nP101\n0\n");
    // The screen is bound again from the new file.
    ASSERT_EQ(view_->binding().faceplates.size(), 2u);
    // Index 1 held HC103 before; top 70 and the kind Switch show that P101 moved up into its
    // place.
    EXPECT_EQ(view_->binding().faceplates[1].rect.top, 70);
    EXPECT_EQ(view_->binding().faceplates[1].element.kind, ElementKind::Switch);
}

TEST_F(ConfigMode, AnUnconfiguredRectangleKeepsTheModeAndTheOldFile) {
    const std::string before = ReadText(zdtFile());
    ASSERT_TRUE(mode_->Enter());
    // Serves as the old count and also as the index of the rectangle drawn next, since new
    // elements go to the end of the table.
    const std::size_t fixture = mode_->session()->elements().size();
    Draw({100, 350}, {250, 450});
    ASSERT_EQ(mode_->session()->elements().size(), fixture + 1);
    mode_->PressAt({5, 470}); // a click beside every rectangle clears the selection
    mode_->ReleaseAt({5, 470});

    platform::MessageCapture boxes;
    EXPECT_FALSE(mode_->Leave());
    EXPECT_TRUE(mode_->active());
    ASSERT_EQ(boxes.messages().size(), 1u);
    EXPECT_EQ(boxes.messages()[0].caption, "错误");
    EXPECT_EQ(boxes.messages()[0].text, config_text::kUnconfigured);
    EXPECT_EQ(ReadText(zdtFile()), before);
    // The selection was cleared before leaving, so finding the drawn rectangle selected shows that
    // the refusal itself selected it.
    EXPECT_EQ(mode_->session()->selected(), std::optional<std::size_t>(fixture));
    const QImage shown = mode_->Render();
    // The mask removes the alpha byte, leaving red, green and blue for the comparison.
    EXPECT_EQ(shown.pixel(100, 350) & 0xFFFFFF, 0xFF0000u) << "marked red";
    // Right and bottom lie just outside the rectangle: for 100,350 to 250,450 the last pixel of
    // the frame is 249,449.
    EXPECT_EQ(shown.pixel(249, 449) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(shown.pixel(300, 10) & 0xFFFFFF, 0x00FF00u) << "the others stay green";

    // No drops the changes: the file stays and the screen is drawn from it again.
    answer_ = false;
    EXPECT_TRUE(mode_->Leave());
    EXPECT_FALSE(mode_->active());
    EXPECT_EQ(ReadText(zdtFile()), before);
    // Still the one box from the refused save: the unconfigured rectangle does not stop leaving
    // when the changes are dropped.
    EXPECT_EQ(boxes.messages().size(), 1u);
}

TEST_F(ConfigMode, TheElementMenuOpensTheEditorsAndOnlyCheckedFieldsAreStored) {
    ASSERT_TRUE(mode_->Enter());
    // Taken before drawing, so it is the index that the new rectangle will get.
    const std::size_t added = mode_->session()->elements().size();
    // Drawn from the lower right to the upper left; the saved block further down has it normalised
    // to 100 400 250 450.
    Draw({250, 450}, {100, 400});
    struct Step {
        const char* name;
        const char* width;
        bool answer; // to a refusal: Yes leaves the editor
        int kind;    // of the element afterwards
    };
    // The refused pass has to come first. It leaves the element at kind 0, so the second pass
    // starts from an unconfigured element as well, and width 8 with the same 6 decimals is then
    // accepted.
    const Step steps[] = {
        {"width 6, decimals 6, Yes on the refusal", "6", true, 0},
        {"width 8, decimals 6", "8", true, 1},
    };
    for (const Step& step : steps) {
        std::vector<std::string> refusals;
        // Stands in for running the dialog, so no user is needed. It refers to this pass's step
        // and refusals, which end with the pass, and is replaced before the next right click after
        // the loop.
        mode_->runEditor = [&](CZutaiDlg& editor) {
            auto* digit = dynamic_cast<CZutaiDigit*>(&editor);
            EXPECT_NE(digit, nullptr) << step.name;
            if (digit == nullptr) return false;
            DigitFields f = digit->fields();
            f.tag = "TI101";
            f.type = 0;
            f.width = step.width;
            f.decimals = "6";
            f.colour = 7;
            digit->setFields(f);
            // Called when the editor refuses the fields; keeping the text lets the pass count its
            // refusals, and the reply decides whether the editor is left.
            digit->askLeave = [&](const QString& t) {
                refusals.push_back(t.toStdString());
                return step.answer;
            };
            digit->show();
            digit->accept();
            // accept() can be refused by the field check, so the outcome is read from the dialog's
            // result and not assumed.
            return digit->result() == QDialog::Accepted;
        };
        // An element kind's own number is its menu entry, so this choice opens the editor for
        // read-outs.
        menuEntry_ = ZdtDigit::kKind;
        mode_->ContextAt({200, 420}, {0, 0});
        EXPECT_EQ(mode_->session()->elements()[added].kind, step.kind) << step.name;
        EXPECT_EQ(refusals.size(), step.kind == 0 ? 1u : 0u) << step.name;
    }
    // The second 0 shows that the refused pass stored nothing, not even the kind.
    EXPECT_EQ(checkedKinds_, (std::vector<int>{0, 0}));
    EXPECT_EQ(mode_->session()->elements()[added].digit.colour, 7);

    // Cancel changes nothing; the editor opens on the element's parameters.
    mode_->runEditor = [](CZutaiDlg& editor) {
        // The cast to a reference throws if another editor was opened, which fails the test; the
        // width arrives as text because the fields hold what is typed.
        EXPECT_EQ(dynamic_cast<CZutaiDigit&>(editor).fields().width, "8");
        return false;
    };
    mode_->ContextAt({200, 420}, {0, 0});
    EXPECT_EQ(mode_->session()->elements()[added].digit.width, 8);

    platform::MessageCapture boxes;
    ASSERT_TRUE(mode_->Leave());
    // The block shows type 0, width 8 and decimals 6 on one line, then colour 7, below the
    // rectangle and tag.
    EXPECT_NE(
        ReadText(zdtFile()).find("1 *****************\n100 400 250 450\nTI101\n0 8 6\n7\n0\n"),
        std::string::npos);
    bool bound = false;
    // Searched by its left edge and kind, so the test does not depend on where the new read-out
    // stands in the binding.
    for (const DigitArea& d : view_->binding().digits)
        bound = bound || (d.rect.left == 100 && d.element.kind == ElementKind::Gauge);
    EXPECT_TRUE(bound);
}

// Rectangles, bound elements and parameters of two bindings.
void ExpectSameBinding(const ScreenBinding& a, const ScreenBinding& b) {
    // Generic because the lists have different element types. A failed ASSERT returns from this
    // lambda alone, so the remaining lists are still compared.
    auto same = [](const auto& x, const auto& y, const char* list) {
        ASSERT_EQ(x.size(), y.size()) << list;
        for (std::size_t i = 0; i < x.size(); ++i) {
            EXPECT_EQ(x[i].rect.left, y[i].rect.left) << list << i;
            EXPECT_EQ(x[i].rect.top, y[i].rect.top) << list << i;
            EXPECT_EQ(x[i].rect.right, y[i].rect.right) << list << i;
            EXPECT_EQ(x[i].rect.bottom, y[i].rect.bottom) << list << i;
        }
    };
    auto elements = [](const auto& x, const auto& y, const char* list) {
        ASSERT_EQ(x.size(), y.size()) << list;
        for (std::size_t i = 0; i < x.size(); ++i) {
            EXPECT_EQ(x[i].element.kind, y[i].element.kind) << list << i;
            EXPECT_EQ(x[i].element.index, y[i].element.index) << list << i;
        }
    };
    same(a.digits, b.digits, "digits");
    elements(a.digits, b.digits, "digits");
    same(a.texts, b.texts, "texts");
    elements(a.texts, b.texts, "texts");
    same(a.blinks, b.blinks, "blinks");
    elements(a.blinks, b.blinks, "blinks");
    same(a.faceplates, b.faceplates, "faceplates");
    elements(a.faceplates, b.faceplates, "faceplates");
    same(a.colourChanges, b.colourChanges, "colour changes");
    elements(a.colourChanges, b.colourChanges, "colour changes");
    same(a.bars, b.bars, "bars");
    elements(a.bars, b.bars, "bars");
    same(a.jumps, b.jumps, "jumps");
    // Jumps before this line are compared by rectangle here and by target screen at the end; they
    // have no call to the element comparison.
    same(a.switchAreas, b.switchAreas, "switch areas");
    elements(a.switchAreas, b.switchAreas, "switch areas");
    // Runs to the shorter length because a size mismatch reported above does not stop the
    // function, and indexing past the end must not follow it.
    for (std::size_t i = 0; i < a.digits.size() && i < b.digits.size(); ++i) {
        EXPECT_EQ(a.digits[i].width, b.digits[i].width);
        EXPECT_EQ(a.digits[i].decimals, b.digits[i].decimals);
        EXPECT_EQ(a.digits[i].colour, b.digits[i].colour);
    }
    for (std::size_t i = 0; i < a.texts.size() && i < b.texts.size(); ++i) {
        EXPECT_EQ(a.texts[i].text0, b.texts[i].text0);
        EXPECT_EQ(a.texts[i].text1, b.texts[i].text1);
    }
    for (std::size_t i = 0; i < a.jumps.size() && i < b.jumps.size(); ++i)
        EXPECT_EQ(a.jumps[i].screen, b.jumps[i].screen);
}

// The screen painter's rendering of a screen's blocks over the test's picture.
QImage PainterImage(const CTORQView& view, const ZdtScreen& zdt, const ElementTables& tables) {
    QImage picture;
    picture.load(QString::fromStdString(view.ScreenFile(1, ".bmp").string()));
    ScreenPainter painter;
    painter.Load(picture, BindScreen(zdt, tables, view.screenNames(), 1));
    // Takes the view's blink phase, since a blinking area drawn in the other phase would differ
    // although the blocks agree.
    painter.Compose(tables, view.blinkPhase());
    return painter.buffer();
}

TEST_F(ConfigMode, ASavedFileBindsTheSameElementsAndRendersTheSameImage) {
    const ZdtScreen original = ReadZdt(zdtFile());
    // A copy, as the view's own binding is replaced when the mode is left.
    const ScreenBinding before = view_->binding();
    const QImage beforeImage = view_->buffer();
    // Shows first that view and painter agree on the untouched file; the later comparisons with
    // the painter rest on this.
    ASSERT_EQ(beforeImage, PainterImage(*view_, original, TablesOf(client_)));

    // Unchanged: the file is written anew and the screen looks as it did.
    ASSERT_TRUE(mode_->Enter());
    ASSERT_TRUE(mode_->Leave());
    // The fixture is the untouched source of the copy, so differing text proves that the file was
    // written although nothing was edited; binding and image must still match.
    EXPECT_NE(ReadText(zdtFile()), ReadText(testing::FixtureStation() / "MAP/main.zdt"));
    ExpectSameBinding(view_->binding(), before);
    EXPECT_EQ(view_->buffer(), beforeImage);

    // The read-out of PIC102 moved by (20, 5) and the switch area of XS103 widened by 10 to
    // the right: the same as the painter shows for the blocks changed by hand.
    ASSERT_TRUE(mode_->Enter());
    // The read-out is 300..400 x 10..30. The press is 10 pixels from its top and bottom, outside
    // the 5-pixel grips, so the drag moves it.
    mode_->PressAt({350, 20});
    mode_->DragTo({370, 25});
    mode_->ReleaseAt({370, 25});
    // Two pixels inside the right edge grabs that edge. No DragTo is needed, because the release
    // applies its own position: 548 - 538 widens the area by 10.
    mode_->PressAt({538, 110});
    mode_->ReleaseAt({548, 110});
    ASSERT_TRUE(mode_->Leave());
    ZdtScreen moved = original;
    // The original 300, 10, 400, 30 shifted by 20 across and 5 down.
    moved.digits[0].rect = ZdtRect{320, 15, 420, 35};
    moved.jumps[3].rect.right += 10;
    ScreenBinding want = BindScreen(moved, TablesOf(client_), view_->screenNames(), 1);
    ExpectSameBinding(view_->binding(), want);
    const QImage image = PainterImage(*view_, moved, TablesOf(client_));
    EXPECT_EQ(view_->buffer(), image);
    // Guards against an empty success: had neither edit reached the picture, the two renderings
    // could agree and still show nothing.
    EXPECT_NE(image, beforeImage);
}

TEST_F(ConfigMode, TheViewShowsThePictureAndTheFramesAndKeepsItsScreen) {
    ASSERT_TRUE(mode_->Enter());
    // The size of the picture, so that a widget pixel is the picture pixel with the same
    // coordinates.
    view_->resize(640, 480);
    mode_->PressAt({520, 110}); // selects the switch area of XS103
    mode_->ReleaseAt({520, 110});
    const QImage shown = view_->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown.pixel(300, 10) & 0xFFFFFF, 0x00FF00u) << "frames are green";
    EXPECT_EQ(shown.pixel(500, 100) & 0xFFFFFF, 0xFF0000u) << "the selected one is red";
    // 0x5B is 91, the grey painted in SetUp; live display would recolour this area, so the
    // unchanged value shows that it is off.
    EXPECT_EQ(shown.pixel(520, 110) & 0xFFFFFF, 0x5B5B5Bu) << "the picture as it is";
    // 0xC8 is 200, the background, at a point inside the read-out of PIC102 where a live value
    // would stand.
    EXPECT_EQ(shown.pixel(350, 20) & 0xFFFFFF, 0xC8C8C8u) << "no live values";

    view_->NextScreen();
    view_->ClickAt({510, 140}); // FFPage
    EXPECT_EQ(view_->currentScreen(), 1) << "the edited screen stays";

    answer_ = false;
    ASSERT_TRUE(mode_->Leave());
    view_->NextScreen();
    // The same call had no effect during editing, so reaching screen 2 now shows that it was the
    // mode that held the screen.
    EXPECT_EQ(view_->currentScreen(), 2);
    // A screen without picture or element file is edited on a plain picture.
    view_->ShowScreen(3);
    ASSERT_TRUE(mode_->Enter());
    EXPECT_EQ(mode_->Render().size(),
              QSize(ScreenPainter::kBlankWidth, ScreenPainter::kBlankHeight));
    EXPECT_TRUE(mode_->session()->elements().empty());
}

TEST_F(ConfigMode, AFileThatCannotBeWrittenKeepsTheChangesAndTheOldFile) {
    const std::string before = ReadText(zdtFile());
    // A directory cannot be opened as a file for writing whatever the user's rights, so the
    // failure also occurs when the tests run as root.
    fs::create_directory(root_ / "MAP/main.zdt.new"); // in the way of the staged file
    ASSERT_TRUE(mode_->Enter());
    mode_->ContextAt({310, 20}, {0, 0});
    // The right click has selected the read-out of PIC102 and chosen nothing; the deletion acts on
    // that selection.
    mode_->ChooseEntry(CConfigMode::kDeleteEntry);
    platform::MessageCapture boxes;
    EXPECT_FALSE(mode_->Leave());
    EXPECT_TRUE(mode_->active());
    ASSERT_EQ(boxes.messages().size(), 1u);
    EXPECT_NE(boxes.messages()[0].text.find("main.zdt"), std::string::npos);
    EXPECT_EQ(ReadText(zdtFile()), before);

    fs::remove(root_ / "MAP/main.zdt.new");
    // The retry succeeds without repeating the deletion, which shows that the refused save kept
    // the session's edits.
    EXPECT_TRUE(mode_->Leave());
    EXPECT_EQ(view_->binding().digits.size(), 4u) << "saved without the deleted read-out";
}

TEST_F(ConfigMode, MalformedBlocksAreReportedOnEntering) {
    // The first block is complete; the second breaks off after three of its four coordinates, so
    // one element is kept and one is counted as incomplete.
    WriteText(zdtFile(), "3 *****************\n500 10 540 30\nFIC101\n0\n"
                         "1 *****************\n1 2 3\n");
    view_->Rebind();
    platform::MessageCapture boxes;
    ASSERT_TRUE(mode_->Enter());
    ASSERT_EQ(boxes.messages().size(), 1u);
    EXPECT_NE(boxes.messages()[0].text.find("main.zdt 中有 1 个元素块不完整"), std::string::npos);
    EXPECT_EQ(mode_->session()->elements().size(), 1u);
}

// The frame's menu command enters and leaves the mode, and a frame closed in the mode goes
// down cleanly.
TEST_F(ConfigMode, TheMenuCommandSwitchesTheModeOfTheFramesView) {
    platform::MessageCapture boxes;
    // The frame brings its own view and mode, apart from the fixture's. It is declared after the
    // document it uses, so it is destroyed before it.
    CTORQDoc doc(loop_);
    CMainFrame frame(doc, loop_, root_);
    frame.view()->Rebind();
    ASSERT_TRUE(frame.action(ID_CONFIGURE)->isEnabled());
    frame.OnCommand(ID_CONFIGURE);
    ASSERT_TRUE(frame.configMode()->active());
    // Set before the second command, which leaves the mode and asks whether to save; the answer is
    // No.
    frame.configMode()->askYesNo = [](const QString&, const QString&) { return false; };
    frame.OnCommand(ID_CONFIGURE);
    EXPECT_FALSE(frame.configMode()->active());
    frame.OnCommand(ID_CONFIGURE);
    // The mode stays active to the closing brace, so the frame is destroyed while editing.
    EXPECT_TRUE(frame.configMode()->active());
}

} // namespace
} // namespace kestro::torq
