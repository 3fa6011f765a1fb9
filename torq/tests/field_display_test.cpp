// Every display of the records' text fields (names 12 bytes, units 6, descriptions 10) over
// fields filled to their last byte with GBK text: what each display shows ends on a whole
// character, never on the lead byte of a cut one; flow units show with their slash.

#include <gtest/gtest.h>

#include <QLabel>

#include <functional>
#include <string>
#include <vector>

#include "link/station_client.h"
#include "platform/event_loop.h"
#include "platform/text.h"
#include "screen_test_support.h"
#include "torq/alarms/alarm_list.h"
#include "torq/faceplates/faceplate_math.h"
#include "torq/faceplates/faceplates.h"
#include "torq/screens/screen_binding.h"
#include "torq/trends/trend_def.h"

namespace kestro::torq {
namespace {

// Bytes copied into a field as they are, without a NUL when they fill it.
template <std::size_t N> void Fill(char (&field)[N], const std::string& bytes) {
    // Zeroes the whole field first, so shorter text keeps its NUL: the 11 bytes of kCutName leave
    // one zero byte in the 12-byte name.
    std::memset(field, 0, N);
    // The copy stops at N, so longer input is cut at the field's edge and text of N bytes or more
    // leaves no terminator.
    std::memcpy(field, bytes.data(), std::min(bytes.size(), N));
}

// GBK text cut by whoever filled the field: "原料罐液" (8 bytes), then the lead byte of "位"
// and the NUL.
const std::string kCutText = platform::Utf8ToGbk("原料罐液") + "\xCE";
// Eleven bytes of name: five characters and a lead byte, then the NUL.
const std::string kCutName = platform::Utf8ToGbk("液位控制器") + "\xB1";
// A unit of five bytes: "kmol" and a lead byte.
const std::string kCutUnit = "kmol\xB0";

// Asks for the longest prefix of whole characters within the string's own size. A lead byte left
// at the end makes that prefix shorter than the string, as with the 11 bytes of kCutName, of which
// 10 are whole characters.
bool WholeCharacters(const std::string& gbk) {
    return platform::GbkPrefixLength(gbk, gbk.size()) == gbk.size();
}

class FieldDisplay : public ::testing::Test {
protected:
    // Puts one filled record of each kind at index 1, the index the cases use. Record 0 stays a
    // default one, because elements are numbered from 1.
    void SetUp() override {
        testing::App();
        RegRecord r = testing::Reg("LIC100", "%", 95.0f, 50.0f, 0.5f);
        Fill(r.name, kCutName);
        Fill(r.unit, kCutUnit);
        Fill(r.text, kCutText);
        // The reading of 95 lies above both HI and HH and well clear of LO and LL, so the alarm
        // cases get a row for this regulator.
        r.HI = 80;
        r.HH = 90;
        r.LO = 20;
        r.LL = 10;
        GaugRecord g = testing::Gauge("FI102", "kmolh", 9.4f);
        Fill(g.text, kCutText);
        // High limits far above the reading of 9.4 keep a high alarm of the gauge out of the list,
        // where the cases expect the regulator in rows()[0].
        g.HI = 1e9f;
        g.HH = 1e9f;
        ManuRecord m = testing::Manual("HC101", 0.5f);
        Fill(m.name, kCutName);
        link::LinkSwitchRecord s = testing::Switch("stop", 0);
        Fill(s.name, kCutName);
        client_.regulators = {RegRecord{}, r};
        client_.gauges = {GaugRecord{}, g};
        client_.manuals = {ManuRecord{}, m};
        client_.switches = {link::LinkSwitchRecord{}, s};
    }

    // Members are built in the order of declaration, so loop_ has to stand before client_, whose
    // initialiser takes it.
    platform::PollLoop loop_;
    link::StationClient client_{loop_};
};

TEST_F(FieldDisplay, EveryDisplayEndsOnAWholeCharacter) {
    const ElementTables t = TablesOf(client_);
    const std::string name = platform::Utf8ToGbk("液位控制器");
    const std::string text = platform::Utf8ToGbk("原料罐液");
    // Brings Qt text back to GBK, the encoding of want and the one WholeCharacters examines.
    auto utf8 = [](const QString& s) { return platform::Utf8ToGbk(s.toStdString()); };
    // Takes ownership of the dialog. The title is copied into the result before the dialog is
    // destroyed on return.
    auto title = [&](QDialog* d) {
        std::unique_ptr<QDialog> owned(d);
        return utf8(d->windowTitle());
    };
    // Each display is a callable, so it is built when the loop reaches its row. The lambdas
    // capture locals by reference and must not outlive this test.
    const struct {
        const char* display;
        std::function<std::string()> shown;
        std::string want; // GBK
    } cases[] = {
        {"record name", [&] { return std::string(RecordName(client_.regulators[1].name)); }, name},
        {"record description", [&] { return std::string(RecordText(t.regulators[1].text, 10)); },
         text},
        {"read-out of a regulator (unit cut)",
         [&] {
             DigitArea a;
             a.element = {ElementKind::Regulator, 1};
             a.width = 5;
             a.decimals = 1;
             // The cut unit loses its lead byte and becomes "kmol", which is no flow unit and so
             // gets no slash. The number takes five characters, " 95.0", and the unit follows.
             a.unit = ShownUnit(RecordText(t.regulators[1].unit, 6));
             return DigitText(a, t);
         },
         " 95.0kmol"},
        {"read-out of a flow gauge",
         [&] {
             // Goes through BindScreen instead of filling a DigitArea by hand, so the unit is the
             // one binding prepares: "kmolh" is shown as "kmol/h".
             ZdtScreen zdt;
             ZdtDigit d;
             d.rect = {0, 0, 100, 20};
             d.tag = "FI102";
             d.width = 5;
             d.decimals = 1;
             zdt.digits.push_back(d);
             return DigitText(BindScreen(zdt, t, {}, 1).digits.at(0), t);
         },
         "  9.4kmol/h"},
        {"regulator faceplate PV", [&] { return FormatPV(client_.regulators[1]); }, "   95.00kmol"},
        {"regulator faceplate title",
         [&] {
             return title(MakeFaceplate(client_, {ElementKind::Regulator, 1}, nullptr));
         },
         name},
        {"gauge faceplate title",
         [&] {
             return title(MakeFaceplate(client_, {ElementKind::Gauge, 1}, nullptr));
         },
         "FI102 " + text},
        {"gauge faceplate value",
         [&] {
             // Uses the dialog class itself, since the case reads valueText() and not a window
             // title. The number is padded to eight characters before the unit.
             CGaugDlg d(client_, 1);
             return utf8(d.valueText());
         },
         "    9.40kmol/h"},
        {"manual faceplate title",
         [&] {
             return title(MakeFaceplate(client_, {ElementKind::Manual, 1}, nullptr));
         },
         name},
        {"pump faceplate title with its description",
         [&] {
             return title(MakeFaceplate(client_, {ElementKind::Switch, 1}, nullptr,
                                        QStringLiteral("确认稳态")));
         },
         name + " " + platform::Utf8ToGbk("确认稳态")},
        {"alarm row description",
         [&] {
             CAlarmList alarms;
             // Two slots match tables of two records, with slot 0 for the unused record 0.
             std::vector<std::int32_t> regs(2, 0), gauges(2, 0);
             alarms.Tick(t, regs, gauges, ClockTime{});
             // An empty list gives "no row", so a missing alarm fails the comparison instead of
             // indexing an empty container.
             return alarms.rows().empty() ? std::string("no row") : alarms.rows()[0].description;
         },
         text},
        {"alarm row tag",
         [&] {
             CAlarmList alarms;
             std::vector<std::int32_t> regs(2, 0), gauges(2, 0);
             alarms.Tick(t, regs, gauges, ClockTime{});
             return alarms.rows().empty() ? std::string("no row") : alarms.rows()[0].tag;
         },
         name},
        {"trend pen description",
         [&] {
             TrendGroup group;
             // The pen must be marked as in use and carry its tag before BindPens, which fills in
             // the description from the gauge's record.
             group.pens[0].empty = false;
             group.pens[0].tag = "FI102";
             BindPens(group, t);
             return group.pens[0].text;
         },
         text},
    };
    for (const auto& c : cases) {
        const std::string shown = c.shown();
        // Tests the raw GBK bytes. The comparison after it converts both sides to UTF-8, so that a
        // failure prints readable text.
        EXPECT_TRUE(WholeCharacters(shown)) << c.display;
        EXPECT_EQ(platform::GbkToUtf8(shown), platform::GbkToUtf8(c.want)) << c.display;
    }
}

TEST(ShownUnit, FlowUnitsReadWithTheirSlash) {
    // The slash goes before the final h of a flow unit, so "Nm3h" becomes "Nm3/h". Other units
    // pass unchanged, the match minds case ("KMOLH" stays), and an empty unit stays empty.
    const struct {
        const char* stored;
        const char* shown;
    } cases[] = {{"kmolh", "kmol/h"}, {"kgh", "kg/h"},  {"m3h", "m3/h"},    {"Nm3h", "Nm3/h"},
                 {"kPa", "kPa"},      {"kmol", "kmol"}, {"KMOLH", "KMOLH"}, {"", ""}};
    for (const auto& c : cases) EXPECT_EQ(ShownUnit(c.stored), c.shown) << c.stored;
}

} // namespace
} // namespace kestro::torq
