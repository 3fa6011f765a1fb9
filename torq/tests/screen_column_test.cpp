// The column exercise's screens in demo/column/station/MAP over its tags at the steady state:
// every element of the overview and of the tray profile finds its tag, every controller, hand
// operator and switch of the trainee opens its faceplate from the overview, and each tray's bar
// shows its temperature. With KESTRO_SCREEN_DUMP naming a folder the drawn screens are written
// there as PNG.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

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

class ColumnScreens : public ::testing::Test {
protected:
    void SetUp() override {
        testing::App();
        const std::string degC = platform::Utf8ToGbk("℃");
        // Points into degC, which therefore has to live until the last record below has been made
        // from it.
        const char* c = degC.c_str();
        // A record's position is its element number, so these are regulators 1 to 8, the range the
        // overview test walks through.
        client_.regulators = {RegRecord{},
                              Reg("FIC101", "kmolh", 50.0f, 50.0f, 0.55f, 1, 0, 0, 100),
                              Reg("TIC101", c, 70.0f, 70.0f, 0.6f, 1, 0, 0, 150),
                              Reg("PIC102", "kPa", 102.5f, 102.5f, 0.23f, 1, 0, 50, 150),
                              Reg("FIC104", "kmolh", 37.0f, 37.0f, 0.63f, 0, 1, 0, 60),
                              Reg("LIC105", "%", 40.0f, 40.0f, 0.62f, 1, 0, 0, 100),
                              Reg("FIC105", "kmolh", 14.0f, 14.0f, 0.71f, 1, 0, 0, 30),
                              Reg("LIC108", "%", 50.0f, 50.0f, 0.5f, 1, 0, 0, 100),
                              Reg("FIC109", "kmolh", 45.0f, 45.0f, 0.7f, 1, 0, 0, 80)};
        // Starts with the unused record 0, so that the first tray appended gets number 1.
        client_.gauges = {GaugRecord{}};
        for (int j = 1; j <= 20; ++j) {
            // Room for "TI2", two digits and the NUL; j = 1 gives TI201 and j = 20 gives TI220.
            char tag[8];
            std::snprintf(tag, sizeof tag, "TI2%02d", j);
            // Trays have to be appended before the other gauges, because the profile test takes
            // gauge number for tray number. The values climb from 66.7 at tray 1 to 99.0 at tray
            // 20.
            client_.gauges.push_back(Gauge(tag, c, 65.0f + 1.7f * j));
        }
        // These follow the trays and take the numbers 21 to 30.
        for (const GaugRecord& g : {Gauge("TI102", c, 65.1f), Gauge("PI103", "kPa", 109.0f),
                                    Gauge("AI105", "mol%", 99.6f), Gauge("FI108", "kmolh", 36.0f),
                                    Gauge("AI108", "mol%", 2.9f), Gauge("TI114", c, 100.9f),
                                    Gauge("QI110", "kW", 501.0f), Gauge("TI111", c, 31.0f),
                                    Gauge("FQ101", "kmol", 900.0f), Gauge("FI113", "kmolh", 51.0f)})
            client_.gauges.push_back(g);
        client_.manuals = {ManuRecord{}, Manual("HC111", 1.0f)};
        client_.switches = {link::LinkSwitchRecord{}, Switch("XS104", 1), Switch("XS105", 1),
                            Switch("XS109", 1), Switch("stop", 0)};
    }

    static std::filesystem::path Station() {
        return std::filesystem::path(KESTRO_SOURCE_DIR) / "demo/column/station";
    }

    // Declared before client_, which is constructed from it.
    platform::PollLoop loop_;
    link::StationClient client_{loop_};
};

TEST_F(ColumnScreens, EveryElementOfBothScreensFindsItsTag) {
    CTORQView view(client_, Station());
    view.Rebind();
    ASSERT_EQ(view.screenCount(), 2);
    // In the order of the screen numbers, so screen k is names[k - 1].
    const char* names[] = {"column", "profile"};
    for (int k = 1; k <= 2; ++k) {
        SCOPED_TRACE(names[k - 1]);
        view.ShowScreen(k);
        // Reads the file again for its unbound entries. Binding drops an entry whose tag is
        // unknown, so equal counts mean that each one found its element.
        const ZdtScreen zdt = ReadZdt(Station() / "MAP" / (std::string(names[k - 1]) + ".zdt"));
        // Stops here if the file is missing, since comparing counts with an empty screen would
        // prove nothing.
        ASSERT_TRUE(zdt.found);
        const ScreenBinding& b = view.binding();
        EXPECT_EQ(b.digits.size(), zdt.digits.size());
        EXPECT_EQ(b.bars.size(), zdt.bars.size());
        EXPECT_EQ(b.texts.size(), zdt.texts.size());
        // A modifier ends up either as a colour change or as a blink, so the two lists are added
        // up. Jumps are spread over three lists in the same way.
        EXPECT_EQ(b.colourChanges.size() + b.blinks.size(), zdt.modifiers.size());
        EXPECT_EQ(b.faceplates.size() + b.jumps.size() + b.switchAreas.size(), zdt.jumps.size());
        EXPECT_EQ(view.buffer().size(), QSize(1024, 768));
        // Draws the current screen into the buffer, so it has to come before the picture is saved.
        view.ComposeNow();
        if (const char* dir = std::getenv("KESTRO_SCREEN_DUMP"))
            view.buffer().save(QString::fromStdString(
                (std::filesystem::path(dir) / (std::string(names[k - 1]) + ".png")).string()));
    }
}

TEST_F(ColumnScreens, TheProfileHasOneBarATrayOnItsTemperature) {
    CTORQView view(client_, Station());
    view.Rebind();
    view.ShowScreen(2);
    // A set, so two bars on one gauge count once and cannot make up for a missing tray.
    std::set<int> trays;
    for (const BarArea& bar : view.binding().bars) {
        ASSERT_EQ(bar.element.kind, ElementKind::Gauge);
        // One common scale makes the bars comparable: tray 20 at 99.0 fills 82.5 percent of its
        // bar.
        EXPECT_EQ(bar.upper, 120);
        trays.insert(bar.element.index);
    }
    EXPECT_EQ(trays.size(), 20u);
    // Together with the size of 20, this shows that the bars cover gauges 1 to 20 and no others.
    for (int j = 1; j <= 20; ++j) EXPECT_TRUE(trays.count(j)) << "tray " << j;
}

TEST_F(ColumnScreens, OperatesTheColumnFromItsOverview) {
    CTORQView view(client_, Station());
    view.Rebind();
    view.ShowScreen(1);
    // Keyed by kind as well as number, because each table counts from 1 and regulator 1 is not
    // manual operator 1.
    std::set<std::pair<ElementKind, int>> reachable;
    for (const FaceplateArea& a : view.binding().faceplates)
        reachable.insert({a.element.kind, a.element.index});
    for (int i = 1; i <= 8; ++i)
        EXPECT_TRUE(reachable.count({ElementKind::Regulator, i})) << "regulator " << i;
    EXPECT_TRUE(reachable.count({ElementKind::Manual, 1}));
    // Covers the four switches of SetUp, "stop" being number 4.
    for (int i = 1; i <= 4; ++i) EXPECT_TRUE(reachable.count({ElementKind::Switch, i})) << i;
}

} // namespace
} // namespace kestro::torq
