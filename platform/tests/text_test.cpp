/*
 * Checks conversion between UTF-8 and GBK, printf-style formatting into GBK, comparison that
 * ignores ASCII case, and cutting GBK text at a character boundary. Text that is valid on both
 * sides must survive a round trip. Bad GBK bytes become visible hex escapes, and what cannot be
 * written in GBK becomes question marks. The inputs are spelled as bytes wherever the exact
 * encoding matters.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

// "在pmdata01.idx.中缺少Basic" as glibc iconv writes it in GBK.
const std::string kMissingBasicGbk = "\xD4\xDA"
                                     "pmdata01.idx."
                                     "\xD6\xD0\xC8\xB1\xC9\xD9"
                                     "Basic";
// Compared byte for byte with converter output, so the compiler must store string literals as
// UTF-8.
const std::string kMissingBasicUtf8 = "在pmdata01.idx.中缺少Basic";

TEST(GbkCodec, EncodesToTheBytesOfIconv) {
    EXPECT_EQ(Utf8ToGbk(kMissingBasicUtf8), kMissingBasicGbk);
}

TEST(GbkCodec, RoundTripsChineseAndAscii) {
    EXPECT_EQ(GbkToUtf8(Utf8ToGbk(kMissingBasicUtf8)), kMissingBasicUtf8);
    EXPECT_EQ(GbkToUtf8(""), "");
    EXPECT_EQ(Utf8ToGbk(""), "");
}

TEST(GbkCodec, ConvertsLongTextWhole) {
    std::string utf8;
    // Each round adds two GBK bytes and one ASCII byte, so 15000 bytes are expected. The converter
    // works through a 1024-byte buffer: 341 rounds fill 1023 bytes, and the next two-byte
    // character must move whole to the following chunk.
    for (int i = 0; i < 5000; ++i) utf8 += "中a";
    const std::string gbk = Utf8ToGbk(utf8);
    EXPECT_EQ(gbk.size(), 5000u * 3);
    EXPECT_EQ(GbkToUtf8(gbk), utf8);
}

struct DecodeRow {
    friend void PrintTo(const DecodeRow& row, std::ostream* os) { *os << row.name; }
    const char* name;
    std::string gbk;
    std::string utf8;
};

class GbkDecodeInvalid : public testing::TestWithParam<DecodeRow> {};

TEST_P(GbkDecodeInvalid, ShowsEachBadByteAsHex) {
    EXPECT_EQ(GbkToUtf8(GetParam().gbk), GetParam().utf8);
}

// Only the offending byte is escaped: in "\xD6 \xD6\xD0" the blank cannot complete the first byte,
// so it is kept and decoding resumes with the valid pair. The LoneFF literals are split because a
// hex escape would swallow the following b. The row with a NUL passes its length, as the text
// would otherwise end there.
INSTANTIATE_TEST_SUITE_P(
    Rows, GbkDecodeInvalid,
    testing::Values(DecodeRow{"LoneFF",
                              "a\xFF"
                              "b",
                              "a\\xFFb"},
                    DecodeRow{"LeadByteAtEnd", "x\xD6", "x\\xD6"},
                    DecodeRow{"LeadByteBeforeBlank", "\xD6 \xD6\xD0", "\\xD6 中"},
                    DecodeRow{"TwoBadBytes", "\xFF\xFF", "\\xFF\\xFF"},
                    DecodeRow{"NulKept", std::string("a\0b", 3), std::string("a\0b", 3)}),
    [](const testing::TestParamInfo<DecodeRow>& row) { return row.param.name; });

TEST(GbkCodec, UnrepresentableAndBrokenUtf8BecomeQuestionMarks) {
    EXPECT_EQ(Utf8ToGbk("a😀b"), "a?b"); // no GBK code for it: one '?' per character
    EXPECT_EQ(Utf8ToGbk("a\xE4"
                        "b"),
              "a?b");                       // broken sequence: one '?' per byte
    // 0xC0 can start no valid sequence and 0xAF is a lone continuation byte, so each is replaced
    // separately.
    EXPECT_EQ(Utf8ToGbk("\xC0\xAF"), "??"); // overlong form is not UTF-8
}

TEST(GbkFormat, ConvertsTheFormatAndKeepsGbkArguments) {
    // Arguments must already be GBK: only the format is converted, and %s copies its bytes as they
    // are.
    const std::string unitName = Utf8ToGbk("泵P101");
    const std::string message = GbkFormat("单元%s在第%d行", unitName.c_str(), 12);
    EXPECT_EQ(message, Utf8ToGbk("单元泵P101在第12行"));
}

TEST(GbkFormat, HasNoLengthLimit) {
    const std::string longName(10000, 'N');
    const std::string message = GbkFormat("名%s", longName.c_str());
    EXPECT_EQ(message, Utf8ToGbk("名") + longName);
}

struct CaseRow {
    friend void PrintTo(const CaseRow& row, std::ostream* os) { *os << row.name; }
    const char* name;
    std::string a, b;
    int order; // sign of CompareNoCase(a, b)
};

class NoCase : public testing::TestWithParam<CaseRow> {};

TEST_P(NoCase, FoldsAsciiLettersOnly) {
    const CaseRow& row = GetParam();
    const int order = CompareNoCase(row.a, row.b);
    // Only the sign of the result is compared, reduced to -1, 0 or 1.
    EXPECT_EQ((order > 0) - (order < 0), row.order);
    EXPECT_EQ(EqualsNoCase(row.a, row.b), row.order == 0);
    // Swapping the arguments must flip the sign, or sorting with this comparison would be
    // inconsistent.
    const int reverse = CompareNoCase(row.b, row.a);
    EXPECT_EQ((reverse > 0) - (reverse < 0), -row.order);
}

// 0xA1 and 0x81 differ by 0x20, the distance between ASCII cases, yet must stay different. 0xB0 is
// 176 and sorts after 'a', 97; as a signed char it would be negative and sort before. '_' is 95,
// below 'a' but above 'A', so the last row fixes folding to lower case.
INSTANTIATE_TEST_SUITE_P(Rows, NoCase,
                         testing::Values(CaseRow{"SameLetters", "Basic", "bASIC", 0},
                                         CaseRow{"Empty", "", "", 0},
                                         CaseRow{"Prefix", "map", "MAPS", -1},
                                         CaseRow{"Letters", "ABC", "abd", -1},
                                         CaseRow{"GbkBytesNotFolded", "\xC1\xA1", "\xC1\x81", 1},
                                         CaseRow{"HighBytesUnsigned", "\xB0", "a", 1},
                                         CaseRow{"UnderscoreVsLetter", "_", "A", -1}),
                         [](const testing::TestParamInfo<CaseRow>& row) { return row.param.name; });

} // namespace
} // namespace platform

namespace {

TEST(GbkPrefix, NeverEndsInsideADoubleByteCharacter) {
    const std::string level = platform::Utf8ToGbk("原料罐液位"); // five characters, ten bytes
    struct Case {
        std::string text;
        std::size_t maxBytes, length;
    };
    // With a limit of 9, the four characters of level that fit take 8 bytes. A leading "a" shifts
    // the boundaries to odd offsets, so 9 is then used in full and 8 falls back to 7.
    const Case cases[] = {
        {level, 10, 10},     {level, 9, 8},
        {level, 1, 0},       {level, 0, 0},
        {"abc", 2, 2},       {"a" + level, 9, 9},
        {"a" + level, 8, 7}, {std::string("\x81"), 5, 1}, // a lead byte at the end stands alone
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::GbkPrefixLength(c.text, c.maxBytes), c.length) << c.maxBytes;
}

} // namespace
