// The element editors: every check refuses with its own text, Yes on a refusal closes the
// editor without storing and No returns to it, the defaults the parameters take, and an editor
// opened on an element of the file and confirmed gives back the same parameters.

#include <gtest/gtest.h>

#include <functional>

#include "screen_test_support.h"
#include "torq/config/config_texts.h"
#include "torq/config/editor_checks.h"
#include "torq/config/zutai_dialogs.h"

namespace kestro::torq {
namespace {

namespace text = config_text;

DigitFields Digit(const char* tag, int type, const char* width, const char* decimals, int colour) {
    DigitFields f;
    f.tag = tag;
    f.type = type;
    f.width = width;
    f.decimals = decimals;
    f.colour = colour;
    return f;
}

BarFields Bar(const char* tag, const char* upper, const char* lower) {
    BarFields f;
    f.tag = tag;
    f.upper = upper;
    f.lower = lower;
    return f;
}

BianziFields Bianzi(const char* tag, const char* text0, const char* text1) {
    BianziFields f;
    f.tag = tag;
    f.text0 = text0;
    f.text1 = text1;
    return f;
}

template <class P> const char* RefusalOf(const Checked<P>& c) {
    EXPECT_EQ(c.refusal == nullptr, c.params.has_value());
    return c.refusal;
}

TEST(ConfigEditorChecks, EveryCheckRefusesWithItsText) {
    struct Row {
        const char* name;
        std::function<const char*()> check;
        const char* want; // nullptr: passes
    };
    const Row rows[] = {
        {"digit complete", [] { return RefusalOf(CheckDigit(Digit("TI101", 0, "8", "2", 5))); },
         nullptr},
        {"digit without tag", [] { return RefusalOf(CheckDigit(Digit(" ", 0, "8", "2", 5))); },
         text::kDataIncomplete},
        {"digit without type",
         [] { return RefusalOf(CheckDigit(Digit("TI101", -1, "8", "2", 5))); },
         text::kDataIncomplete},
        {"digit without width", [] { return RefusalOf(CheckDigit(Digit("TI101", 0, "", "2", 5))); },
         text::kDataIncomplete},
        {"digit without decimals",
         [] { return RefusalOf(CheckDigit(Digit("TI101", 0, "8", "", 5))); },
         text::kDataIncomplete},
        {"digit without colour",
         [] { return RefusalOf(CheckDigit(Digit("TI101", 0, "8", "2", 0))); },
         text::kDataIncomplete},
        {"digit width no number",
         [] { return RefusalOf(CheckDigit(Digit("TI101", 0, "8x", "2", 5))); },
         text::kDataIncomplete},
        {"digit width 6 decimals 6",
         [] { return RefusalOf(CheckDigit(Digit("TI101", 0, "6", "6", 5))); },
         text::kTooManyDecimals},
        {"digit width 6 decimals 7",
         [] { return RefusalOf(CheckDigit(Digit("TI101", 0, "6", "7", 5))); },
         text::kTooManyDecimals},
        {"digit width 6 decimals 5",
         [] { return RefusalOf(CheckDigit(Digit("TI101", 2, "6", "5", 16))); }, nullptr},
        {"digit tag of two words",
         [] { return RefusalOf(CheckDigit(Digit("TI 101", 0, "8", "2", 5))); }, text::kBlankInWord},
        {"bar complete", [] { return RefusalOf(CheckBar(Bar("LI101", "200", "10"))); }, nullptr},
        {"bar without tag", [] { return RefusalOf(CheckBar(Bar("", "200", "10"))); },
         text::kBarNoTag},
        {"bar lower above upper", [] { return RefusalOf(CheckBar(Bar("LI101", "50", "60"))); },
         text::kLowerAboveUpper},
        {"bar lower equal to upper", [] { return RefusalOf(CheckBar(Bar("LI101", "50", "50"))); },
         text::kLowerAboveUpper},
        {"bar lower above the default upper",
         [] { return RefusalOf(CheckBar(Bar("LI101", "0", "150"))); }, text::kLowerAboveUpper},
        {"bar limits empty", [] { return RefusalOf(CheckBar(Bar("LI101", "", ""))); }, nullptr},
        {"jump with target",
         [] {
             return RefusalOf(CheckJump({"FFPage", false}));
         },
         nullptr},
        {"jump without target",
         [] {
             return RefusalOf(CheckJump({"  ", true}));
         },
         text::kJumpNoTarget},
        {"jump target of two words",
         [] {
             return RefusalOf(CheckJump({"main page", false}));
         },
         text::kBlankInWord},
        {"colour change with tag",
         [] {
             return RefusalOf(CheckModifier({"P101", 3, 4, 5, true}));
         },
         nullptr},
        {"colour change without tag",
         [] {
             return RefusalOf(CheckModifier({"", 3, 4, 5, false}));
         },
         text::kModifierNoTag},
        {"changing text complete",
         [] { return RefusalOf(CheckBianzi(Bianzi("FIC101", "M", "A C"))); }, nullptr},
        {"changing text without tag", [] { return RefusalOf(CheckBianzi(Bianzi("", "关", "开"))); },
         text::kDataIncomplete},
        {"changing text without text for 0",
         [] { return RefusalOf(CheckBianzi(Bianzi("P101", "", "开"))); }, text::kDataIncomplete},
        {"changing text without text for > 0",
         [] { return RefusalOf(CheckBianzi(Bianzi("P101", "关", " "))); }, text::kDataIncomplete},
        {"changing text for 0 of two words",
         [] { return RefusalOf(CheckBianzi(Bianzi("P101", "关 闭", "开"))); }, text::kBlankInWord},
        {"changing text for > 0 of three words",
         [] { return RefusalOf(CheckBianzi(Bianzi("FIC101", "M", "A C X"))); }, text::kBlankInWord},
    };
    for (const Row& row : rows) {
        const char* got = row.check();
        EXPECT_STREQ(got == nullptr ? "(passes)" : got, row.want == nullptr ? "(passes)" : row.want)
            << row.name;
    }
}

TEST(ConfigEditorChecks, ParametersTakeTheirDefaults) {
    const ZdtBar bar = *CheckBar(Bar("LI101", "-5", "-3")).params;
    EXPECT_EQ(bar.upper, 100) << "upper not positive";
    EXPECT_EQ(bar.lower, 0) << "lower not positive";
    BarFields colours = Bar("LI101", "300", "20");
    colours.marker = 1;
    colours.liquid = 16;
    colours.blank = 0; // nothing chosen
    colours.show = 1;
    const ZdtBar stored = *CheckBar(colours).params;
    EXPECT_EQ(stored.upper, 300);
    EXPECT_EQ(stored.lower, 20);
    EXPECT_EQ(stored.marker, 0) << "stored as number - 1";
    EXPECT_EQ(stored.liquid, 15);
    EXPECT_EQ(stored.blank, 15) << "the preset";
    EXPECT_EQ(stored.show, 2) << "开度";

    const ZdtModifier m = *CheckModifier({"P101", 0, 17, 9, true}).params;
    EXPECT_EQ(m.base, 3);
    EXPECT_EQ(m.inactive, 4);
    EXPECT_EQ(m.active, 9);
    EXPECT_EQ(m.blink, 1);

    const ZdtBianzi b = *CheckBianzi(Bianzi(" FIC101 ", "M", " A   C ")).params;
    EXPECT_EQ(b.tag, "FIC101");
    EXPECT_EQ(b.text1, "A C") << "as the file reads it back";
    const ZdtBianzi gbk = *CheckBianzi(Bianzi("P101", "关", "开")).params;
    EXPECT_EQ(gbk.text0, "\xB9\xD8") << "GBK in the parameters";

    const ZdtDigit d = *CheckDigit(Digit(" PIC102", 1, " 8 ", "0", 16)).params;
    EXPECT_EQ(d.tag, "PIC102");
    EXPECT_EQ(d.width, 8);
    EXPECT_EQ(d.decimals, 0);
    EXPECT_EQ(d.colour, 16);
}

// Every element of the fixture file, opened in its editor and confirmed unchanged, gives back
// its parameters.
TEST(ConfigEditorChecks, AnElementOpenedAndConfirmedStaysAsItWas) {
    std::FILE* f = std::fopen((testing::FixtureStation() / "MAP/main.zdt").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::string file;
    char chunk[4096];
    std::size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) file.append(chunk, n);
    std::fclose(f);
    ZdtTable table = ZdtTable::Parse(file);
    ASSERT_FALSE(table.elements.empty());
    for (ZdtElement& e : table.elements) {
        switch (e.kind) {
        case 1:
            e.digit = *CheckDigit(DigitFieldsOf(e)).params;
            break;
        case 2:
            e.bar = *CheckBar(BarFieldsOf(e)).params;
            break;
        case 3:
            e.jump = *CheckJump(JumpFieldsOf(e)).params;
            break;
        case 4:
            e.modifier = *CheckModifier(ModifierFieldsOf(e)).params;
            break;
        case 5:
            e.text = *CheckBianzi(BianziFieldsOf(e)).params;
            break;
        }
    }
    EXPECT_EQ(table.Write(), ZdtTable::Parse(file).Write());
    // Another kind opens with empty fields: the read-out then is incomplete.
    EXPECT_STREQ(CheckDigit(DigitFieldsOf(table.elements[7])).refusal, text::kDataIncomplete);
}

// The dialogs: the answer to a refusal decides whether the editor closes.
TEST(ConfigEditorDialogs, RefusalsAskAndTheAnswerDecides) {
    testing::App();
    struct Row {
        const char* name;
        bool answer;  // Yes leaves
        int finished; // -1 still open
        bool stored;
    };
    const Row rows[] = {
        {"No returns to the editor", false, -1, false},
        {"Yes leaves without storing", true, QDialog::Rejected, false},
    };
    for (const Row& row : rows) {
        CZutaiDigit editor(Digit("TI101", 0, "6", "6", 5), {"TI101", "FIC101"});
        std::vector<QString> asked;
        editor.askLeave = [&](const QString& t) {
            asked.push_back(t);
            return row.answer;
        };
        int finished = -1;
        QObject::connect(&editor, &QDialog::finished, [&](int r) { finished = r; });
        editor.show();
        editor.accept();
        ASSERT_EQ(asked.size(), 1u) << row.name;
        EXPECT_EQ(asked[0].toStdString(), text::kTooManyDecimals) << row.name;
        EXPECT_EQ(finished, row.finished) << row.name;
        EXPECT_EQ(editor.isVisible(), row.finished == -1) << row.name;
    }

    // Corrected after a No, OK stores.
    CZutaiBar bar(Bar("", "100", "0"), {});
    int asks = 0;
    bar.askLeave = [&](const QString& t) {
        ++asks;
        EXPECT_EQ(t.toStdString(), text::kBarNoTag);
        return false;
    };
    bar.show();
    bar.accept();
    EXPECT_TRUE(bar.isVisible());
    BarFields fixed = bar.fields();
    fixed.tag = "LI101";
    bar.setFields(fixed);
    bar.accept();
    EXPECT_EQ(asks, 1);
    EXPECT_EQ(bar.result(), QDialog::Accepted);
    ASSERT_TRUE(bar.params());
    EXPECT_EQ(bar.params()->tag, "LI101");

    // Each editor's caption and the fields it shows back.
    CZutaiJump jump(JumpFields{"FFPage", true}, {});
    EXPECT_EQ(jump.windowTitle().toStdString(), text::kJumpCaption);
    EXPECT_EQ(jump.fields().target, "FFPage");
    EXPECT_TRUE(jump.fields().nonPopup);
    CZutaiModifier modifier(ModifierFields{"P101", 7, 8, 9, true}, {});
    EXPECT_EQ(modifier.windowTitle().toStdString(), text::kModifierCaption);
    EXPECT_EQ(modifier.fields().inactive, 8);
    CZutaiBianzi bianzi(Bianzi("FIC101", "M", "A C"), {});
    EXPECT_EQ(bianzi.windowTitle().toStdString(), text::kBianziCaption);
    EXPECT_EQ(bianzi.fields().text1, "A C");
    CZutaiDigit digit(DigitFields{}, {});
    EXPECT_EQ(digit.windowTitle().toStdString(), text::kDigitCaption);
    EXPECT_EQ(digit.fields().type, -1) << "nothing chosen on a new element";
    EXPECT_EQ(digit.fields().colour, 0);
}

} // namespace
} // namespace kestro::torq
