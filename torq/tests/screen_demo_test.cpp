// The demo plant's screens in demo/station/MAP over the plant's tags at its steady state: every
// element finds its tag, every controller, manual operator and pump can be operated from the
// overview (the interlock's trip XZ101 is the plant's, not the trainee's), and the pages reach
// each other. With KESTRO_SCREEN_DUMP naming a folder the drawn
// screens are also written there as PNG files, to look at.

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "link/station_client.h"
#include "platform/event_loop.h"
#include "platform/text.h"
#include "screen_test_support.h"
#include "torq/screens/torq_view.h"

namespace kestro::torq {
namespace {

using testing::Gauge;
using testing::Manual;
using testing::Reg;
using testing::Switch;

class DemoScreens : public ::testing::Test {
protected:
    void SetUp() override {
        testing::App();
        const std::string degC = platform::Utf8ToGbk("℃");
        client_.regulators = {RegRecord{},
                              Reg("FIC101", "kmolh", 50.0f, 50.0f, 0.62f, 1, 0, 0, 100),
                              Reg("PIC102", "kPa", 150.0f, 150.0f, 0.41f, 1, 0, 0, 300),
                              Reg("LIC103", "%", 50.0f, 50.0f, 0.41f, 1, 0, 0, 100),
                              Reg("FIC104", "kmolh", 40.6f, 40.6f, 0.52f, 1, 1, 0, 100),
                              Reg("TIC105", degC.c_str(), 98.0f, 98.0f, 0.35f, 1, 0, 0, 150),
                              Reg("LIC100", "%", 50.0f, 50.0f, 0.24f, 1, 0, 0, 100),
                              Reg("TIC106", degC.c_str(), 70.0f, 70.0f, 0.55f, 1, 0, 0, 150),
                              Reg("PIC108", "kPa", 64.0f, 120.0f, 0.0f, 1, 0, 0, 300),
                              Reg("LIC109", "%", 50.0f, 50.0f, 0.62f, 1, 0, 0, 100)};
        client_.gauges = {GaugRecord{},
                          Gauge("TI101", degC.c_str(), 40.0f),
                          Gauge("PI101", "kPa", 530.6f),
                          Gauge("FQ101", "kmol", 125.0f),
                          Gauge("FI102", "kmolh", 9.4f),
                          Gauge("LI103", "m", 0.8f),
                          Gauge("AI102", "mol%", 51.7f),
                          Gauge("AI104", "mol%", 25.0f),
                          Gauge("FI105", "kmolh", 13.9f),
                          Gauge("TI105", degC.c_str(), 118.7f),
                          Gauge("QI105", "kW", 160.0f),
                          Gauge("LI100", "-", 0.5f),
                          Gauge("QI106", "kW", 34.0f),
                          Gauge("QI107", "kW", 54.0f),
                          Gauge("TI107", degC.c_str(), 35.9f),
                          Gauge("TI108", degC.c_str(), 41.0f),
                          Gauge("QI108", "kW", 196.7f),
                          Gauge("FI109", "kmolh", 18.2f),
                          Gauge("TI109", degC.c_str(), 77.2f),
                          Gauge("FI110", "kmolh", 430.7f),
                          Gauge("TI110", degC.c_str(), 41.8f)};
        client_.manuals = {ManuRecord{},          Manual("HC101", 1.0f), Manual("HC103", 0.0f),
                           Manual("HC107", 1.0f), Manual("HC108", 1.0f), Manual("HC109", 1.0f)};
        client_.switches = {link::LinkSwitchRecord{}, Switch("XS101", 1), Switch("XS105", 1),
                            Switch("XS106", 1),       Switch("stop", 0),  Switch("ILK101", 1),
                            Switch("XZ101", 0)};
    }

    static std::filesystem::path Station() {
        return std::filesystem::path(KESTRO_SOURCE_DIR) / "demo/station";
    }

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
    // A click toggles the steam block valve XS105 and the preheater XS106.
    std::set<int> toggled;
    for (const PictureArea& a : view.binding().switchAreas) toggled.insert(a.element.index);
    EXPECT_EQ(toggled, (std::set<int>{2, 3}));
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
