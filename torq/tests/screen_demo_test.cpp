// The demo plant's screens in demo/station/MAP over the plant's tags at its steady state: every
// element finds its tag, every controller, manual operator and pump can be operated from the
// overview (the interlock's trip XZ101 is the plant's, not the trainee's), and the pages reach
// each other. With KESTRO_SCREEN_DUMP naming a folder the drawn
// screens are also written there as PNG files, to look at.

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include <QFontMetrics>

#include "link/station_client.h"
#include "platform/event_loop.h"
#include "platform/text.h"
#include "screen_test_support.h"
#include "torq/screens/torq_view.h"

namespace kestro::torq {
namespace {

class DemoScreens : public ::testing::Test {
protected:
    void SetUp() override {
        testing::App();
        testing::FillDemoTables(client_);
    }

    static std::filesystem::path Station() { return testing::DemoStation(); }

    void Dump(const CTORQView& view, const char* name) {
        if (const char* dir = std::getenv("KESTRO_SCREEN_DUMP")) {
            view.buffer().save(
                QString::fromStdString((std::filesystem::path(dir) / name).string()));
        }
    }

    platform::PollLoop loop_;
    link::StationClient client_{loop_};
};

TEST_F(DemoScreens, EveryElementFindsItsTag) {
    CTORQView view(client_, Station());
    view.Rebind();
    ASSERT_EQ(view.screenCount(), 2);
    for (int screen = 1; screen <= view.screenCount(); ++screen) {
        view.ShowScreen(screen);
        const std::string name = view.screenNames()[static_cast<std::size_t>(screen - 1)];
        const ZdtScreen zdt = ReadZdt(Station() / "MAP" / (name + ".zdt"));
        ASSERT_TRUE(zdt.found) << name;
        const ScreenBinding& b = view.binding();
        EXPECT_EQ(b.digits.size(), zdt.digits.size()) << name;
        EXPECT_EQ(b.bars.size(), zdt.bars.size()) << name;
        EXPECT_EQ(b.texts.size(), zdt.texts.size()) << name;
        EXPECT_EQ(b.colourChanges.size() + b.blinks.size(), zdt.modifiers.size()) << name;
        EXPECT_EQ(b.faceplates.size() + b.jumps.size() + b.switchAreas.size(), zdt.jumps.size())
            << name;
        EXPECT_FALSE(b.blinks.empty() && screen == 1) << "the pump's run lamp";
        EXPECT_EQ(view.buffer().size(), QSize(1024, 768)) << name;
        view.ComposeNow();
        Dump(view, (name + ".png").c_str());
    }
}

TEST_F(DemoScreens, OverviewOperatesEveryControllerManualOperatorAndPump) {
    CTORQView view(client_, Station());
    view.Rebind();
    std::set<std::pair<ElementKind, int>> reachable;
    for (const FaceplateArea& a : view.binding().faceplates) {
        reachable.insert({a.element.kind, a.element.index});
    }
    for (int i = 1; i <= client_.regCount(); ++i) {
        EXPECT_TRUE(reachable.count({ElementKind::Regulator, i})) << "regulator " << i;
    }
    for (int i = 1; i <= 5; ++i) {
        EXPECT_TRUE(reachable.count({ElementKind::Manual, i})) << "manual operator " << i;
    }
    EXPECT_TRUE(reachable.count({ElementKind::Switch, 1})) << "the feed pump XS101";
    EXPECT_TRUE(reachable.count({ElementKind::Switch, 4})) << "the steady-state switch stop";
    EXPECT_TRUE(reachable.count({ElementKind::Switch, 5})) << "the interlock ILK101";
    // No one-click action: no switch areas; the steam block valve XS105 and the preheater
    // XS106 open their faceplates from their symbols (XS105 at 450,530; E101 at 556,440).
    EXPECT_TRUE(view.binding().switchAreas.empty());
    const struct {
        QPoint at;
        int switchNumber;
    } symbols[] = {{{450, 530}, 2}, {{556, 440}, 3}};
    for (const auto& s : symbols) {
        const CTORQView::Hit hit = view.HitAt(s.at);
        EXPECT_EQ(hit.target, CTORQView::Target::Element);
        EXPECT_EQ(hit.element.kind, ElementKind::Switch);
        EXPECT_EQ(hit.element.index, s.switchNumber);
    }
}

TEST_F(DemoScreens, ReadOutsAndTextsFitTheirBoxes) {
    // The longest text of every read-out (its element at the top of its range, the output at
    // 100 %) and of every changing text stays within its rectangle, in the font the station
    // draws with: nothing spills over a neighbouring box.
    const std::pair<const char*, float> gaugeTops[] = {
        {"TI101", 100}, {"PI101", 1000}, {"FQ101", 1e6f}, {"FI102", 50},  {"LI103", 2},
        {"AI102", 100}, {"AI104", 100},  {"FI105", 60},   {"TI105", 200}, {"QI105", 1500},
        {"LI100", 1},   {"QI106", 100},  {"QI107", 300},  {"TI107", 100}, {"TI108", 100}};
    for (const auto& [tag, top] : gaugeTops) {
        for (GaugRecord& g : client_.gauges)
            if (RecordName(g.name) == tag) g.hi = top;
    }
    for (RegRecord& r : client_.regulators) {
        r.PV = r.SV = r.hi;
        r.MV = 1.0f;
    }
    for (GaugRecord& g : client_.gauges) g.PV = g.hi;
    for (ManuRecord& m : client_.manuals) m.value = 1.0f;
    CTORQView view(client_, Station());
    view.Rebind();
    const QFontMetrics fm(view.readoutFont());
    const ElementTables tables = TablesOf(client_);
    auto width = [&](const std::string& gbk) {
        return fm.horizontalAdvance(QString::fromStdString(platform::GbkToUtf8(gbk)));
    };
    for (int screen = 1; screen <= view.screenCount(); ++screen) {
        view.ShowScreen(screen);
        for (const DigitArea& a : view.binding().digits) {
            const std::string text = DigitText(a, tables);
            EXPECT_LE(width(text), a.rect.width())
                << "screen " << screen << " read-out at " << a.rect.left << "," << a.rect.top
                << ": \"" << platform::GbkToUtf8(text) << "\"";
        }
        for (const TextArea& a : view.binding().texts) {
            // A regulator's second text holds the words of automatic and cascade, shown alone.
            std::vector<std::string> shown{a.text0, a.text1};
            if (a.element.kind == ElementKind::Regulator) {
                const std::size_t blank = a.text1.find(' ');
                shown = {a.text0, a.text1.substr(0, blank)};
                if (blank != std::string::npos) shown.push_back(a.text1.substr(blank + 1));
            }
            for (const std::string& text : shown) {
                EXPECT_LE(width(text), a.rect.width())
                    << "screen " << screen << " text at " << a.rect.left << "," << a.rect.top
                    << ": \"" << platform::GbkToUtf8(text) << "\"";
            }
        }
    }
}

TEST_F(DemoScreens, PagesReachEachOther) {
    CTORQView view(client_, Station());
    view.Rebind();
    for (int from = 1; from <= 2; ++from) {
        view.ShowScreen(from);
        std::set<int> targets;
        for (const JumpArea& j : view.binding().jumps) targets.insert(j.screen);
        EXPECT_TRUE(targets.count(3 - from)) << "screen " << from;
    }
}

} // namespace
} // namespace kestro::torq
