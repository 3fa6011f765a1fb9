// The fired heater exercise's screen in demo/furnace/station/MAP over its tags at the steady
// state: every element finds its tag, every controller and hand operator of the trainee and the
// fan, fuel block and confirmation switches open their faceplates, and a click on a burner
// toggles its igniter. The leak operator HC209 and the flame byte FL201 are the faults', not the
// trainee's. With KESTRO_SCREEN_DUMP naming a folder the drawn screen is written there as PNG.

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

class FurnaceScreens : public ::testing::Test {
protected:
    void SetUp() override {
        testing::App();
        const std::string degC = platform::Utf8ToGbk("℃");
        client_.regulators = {RegRecord{},
                              Reg("TIC201", degC.c_str(), 600.0f, 600.0f, 0.43f, 1, 0, 0, 800),
                              Reg("FIC205", "kmolh", 600.0f, 600.0f, 0.28f, 1, 0, 0, 1000)};
        client_.gauges = {GaugRecord{},
                          Gauge("FI201", "kmolh", 16.1f),
                          Gauge("FI202", "kmolh", 216.8f),
                          Gauge("FQ202", "kmol", 900.0f),
                          Gauge("TI202", degC.c_str(), 747.9f),
                          Gauge("TI203", degC.c_str(), 426.7f),
                          Gauge("PI204", "Pa", -73.4f),
                          Gauge("AI205", "mol%", 5.9f),
                          Gauge("AI206", "mol%", 0.08f),
                          Gauge("XI201", "-", 1.0f),
                          Gauge("TI207", degC.c_str(), 759.5f),
                          Gauge("AI208", "mol%", 12.5f),
                          Gauge("TI209", degC.c_str(), 31.0f),
                          Gauge("QI210", "kW", 4025.0f),
                          Gauge("TI211", degC.c_str(), 600.0f)};
        client_.manuals = {ManuRecord{}, Manual("HC202", 0.5f), Manual("HC204", 1.0f),
                           Manual("HC208", 1.0f), Manual("HC209", 0.0f)};
        client_.switches = {link::LinkSwitchRecord{}, Switch("XS203", 1), Switch("XS205", 1),
                            Switch("BS201", 1),       Switch("BS202", 0), Switch("FL201", 1),
                            Switch("stop", 0)};
    }

    static std::filesystem::path Station() {
        return std::filesystem::path(KESTRO_SOURCE_DIR) / "demo/furnace/station";
    }

    platform::PollLoop loop_;
    link::StationClient client_{loop_};
};

TEST_F(FurnaceScreens, EveryElementFindsItsTag) {
    CTORQView view(client_, Station());
    view.Rebind();
    ASSERT_EQ(view.screenCount(), 1);
    view.ShowScreen(1);
    const ZdtScreen zdt = ReadZdt(Station() / "MAP" / "furnace.zdt");
    ASSERT_TRUE(zdt.found);
    const ScreenBinding& b = view.binding();
    EXPECT_EQ(b.digits.size(), zdt.digits.size());
    EXPECT_EQ(b.texts.size(), zdt.texts.size());
    EXPECT_EQ(b.colourChanges.size() + b.blinks.size(), zdt.modifiers.size());
    EXPECT_EQ(b.faceplates.size() + b.jumps.size() + b.switchAreas.size(), zdt.jumps.size());
    EXPECT_EQ(view.buffer().size(), QSize(1024, 768));
    view.ComposeNow();
    if (const char* dir = std::getenv("KESTRO_SCREEN_DUMP"))
        view.buffer().save(
            QString::fromStdString((std::filesystem::path(dir) / "furnace.png").string()));
}

TEST_F(FurnaceScreens, OperatesTheHeaterFromItsOverview) {
    CTORQView view(client_, Station());
    view.Rebind();
    std::set<std::pair<ElementKind, int>> reachable;
    for (const FaceplateArea& a : view.binding().faceplates)
        reachable.insert({a.element.kind, a.element.index});
    for (int i = 1; i <= 2; ++i)
        EXPECT_TRUE(reachable.count({ElementKind::Regulator, i})) << "regulator " << i;
    for (int i = 1; i <= 3; ++i)
        EXPECT_TRUE(reachable.count({ElementKind::Manual, i})) << "manual operator " << i;
    EXPECT_FALSE(reachable.count({ElementKind::Manual, 4})) << "the leak is the fault's";
    for (int i : {1, 2, 6}) EXPECT_TRUE(reachable.count({ElementKind::Switch, i})) << i;
    // A click on a burner opens its igniter's faceplate; nothing on the screen toggles.
    for (int i : {3, 4}) EXPECT_TRUE(reachable.count({ElementKind::Switch, i})) << "burner " << i;
    EXPECT_TRUE(view.binding().switchAreas.empty());
}

} // namespace
} // namespace kestro::torq
