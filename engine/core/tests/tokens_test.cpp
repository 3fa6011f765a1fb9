/*
 * Checks how TokenReader cuts lines into words, how the Scan functions turn one word into a
 * number, and how CopyName and CopyText fill fixed-size fields. The reader tests put their text in
 * a temporary stdio file, call Next() once per line and then query that line by 1-based word
 * index. ScanField joins the two halves: it takes a word from the reader and names the file and
 * line when the value is not finite. Expected error texts are compared in UTF-8, after conversion
 * from the GBK that LoadError carries.
 */
#include "engine/core/tokens.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/load_error.h"
#include "platform/text.h"

namespace kestro {
namespace {

// A reader over an in-memory text.
struct TextFile {
    explicit TextFile(const std::string& text) {
        file = std::tmpfile();
        std::fwrite(text.data(), 1, text.size(), file);
        // Writing leaves the position at the end of the file; rewinding lets the reader start at
        // the first byte and is also required between writing and reading one stream.
        std::rewind(file);
    }
    ~TextFile() { std::fclose(file); }
    std::FILE* file = nullptr;
};

// Copies the words of the current line, so the result stays valid after the next call of Next().
// Indexes run from 1 to count().
std::vector<std::string> Words(const TokenReader& reader) {
    std::vector<std::string> words;
    for (int i = 1; i <= reader.count(); ++i) words.emplace_back(reader.word(i));
    return words;
}

TEST(TokenReader, SplitsWordsAtBlanksAndTabs) {
    TextFile text(" NODE\tN1  S1 -S2\t \n\nlast");
    TokenReader reader(text.file, "pm.dat");

    ASSERT_TRUE(reader.Next());
    EXPECT_EQ(Words(reader), (std::vector<std::string>{"NODE", "N1", "S1", "-S2"}));
    // rest(i) starts at word i and runs to the end of the line, keeping the blanks and tabs
    // between and after the words.
    EXPECT_STREQ(reader.rest(3), "S1 -S2\t ");
    EXPECT_EQ(reader.line(), " NODE\tN1  S1 -S2\t ");
    EXPECT_EQ(reader.lineNumber(), 1);
    // An index outside 1..count() gives an empty word or rest instead of failing.
    EXPECT_EQ(reader.word(0), "");
    EXPECT_EQ(reader.word(5), "");
    EXPECT_STREQ(reader.rest(5), "");

    // An empty line is still delivered, with no words, and it counts in the line number.
    ASSERT_TRUE(reader.Next());
    EXPECT_EQ(reader.count(), 0);
    EXPECT_EQ(reader.lineNumber(), 2);

    ASSERT_TRUE(reader.Next()); // the last line has no newline
    EXPECT_EQ(Words(reader), (std::vector<std::string>{"last"}));
    EXPECT_EQ(reader.lineNumber(), 3);

    // At the end of the file the words and the line are cleared, but the number of the last line
    // read stays.
    EXPECT_FALSE(reader.Next());
    EXPECT_EQ(reader.count(), 0);
    EXPECT_EQ(reader.line(), "");
    EXPECT_EQ(reader.lineNumber(), 3);
}

TEST(TokenReader, RemovesCarriageReturnOfCrlf) {
    TextFile text("/ comment\r\n$END\r\n");
    TokenReader reader(text.file, "pm.dat");
    ASSERT_TRUE(reader.Next());
    EXPECT_TRUE(reader.IsComment());
    EXPECT_FALSE(reader.IsSectionMark());
    ASSERT_TRUE(reader.Next());
    EXPECT_EQ(reader.line(), "$END");
    EXPECT_TRUE(reader.IsSectionMark());
}

TEST(TokenReader, KeepsAtMost255Words) {
    std::string line;
    // Word i is the last digit of i, so word 255 is "5". The line has 600 characters, well within
    // the length limit, so only the word limit is at work.
    for (int i = 1; i <= 300; ++i) line += std::to_string(i % 10) + " ";
    TextFile text(line + "\n");
    TokenReader reader(text.file, "pm.dat");
    ASSERT_TRUE(reader.Next());
    EXPECT_EQ(reader.count(), 255);
    EXPECT_EQ(reader.word(255), "5");
    // Words beyond 255 are not lost: the rest from word 255 still holds all 46 words from 255 to
    // 300.
    EXPECT_STREQ(reader.rest(255), "5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 "
                                   "6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 ");
}

// One line of `length` characters followed by `end`, which may be empty for a last line without a
// newline. The line ending does not count: 1023 characters plus CRLF are accepted, 1024 are not.
struct LineLengthCase {
    const char* name;
    int length;
    const char* end;
    bool accepted;
};

class LineLength : public testing::TestWithParam<LineLengthCase> {};

TEST_P(LineLength, LongerThan1023IsAnErrorNamingFileAndLine) {
    const LineLengthCase& c = GetParam();
    TextFile text("first\n" + std::string(c.length, 'x') + c.end);
    TokenReader reader(text.file, "pm.dat");
    ASSERT_TRUE(reader.Next());
    if (c.accepted) {
        ASSERT_TRUE(reader.Next());
        EXPECT_EQ(reader.line().size(), static_cast<std::size_t>(c.length));
        return;
    }
    try {
        reader.Next();
        FAIL() << "no error";
    } catch (const LoadError& e) {
        EXPECT_EQ(platform::GbkToUtf8(e.what()), "文件pm.dat(第2行)超过1023个字符!");
    }
}

INSTANTIATE_TEST_SUITE_P(Tokens, LineLength,
                         testing::Values(LineLengthCase{"Lf1023", 1023, "\n", true},
                                         LineLengthCase{"Crlf1023", 1023, "\r\n", true},
                                         LineLengthCase{"Eof1023", 1023, "", true},
                                         LineLengthCase{"Lf1024", 1024, "\n", false},
                                         LineLengthCase{"Crlf1024", 1024, "\r\n", false},
                                         LineLengthCase{"Eof5000", 5000, "", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A conversion takes the longest numeric start of the word and ignores what follows: "1.5abc"
// gives 1.5, and "1.9" read as an integer gives 1. Without a number at the start the result is
// false and the variable keeps its value.
TEST(Scan, FollowsScanfDirectives) {
    double d = -1;
    EXPECT_TRUE(ScanDouble("1.5abc", d));
    EXPECT_EQ(d, 1.5);
    EXPECT_TRUE(ScanDouble("-2e3", d));
    EXPECT_EQ(d, -2000.0);
    d = 7;
    EXPECT_FALSE(ScanDouble("abc", d));
    EXPECT_FALSE(ScanDouble("", d));
    EXPECT_FALSE(ScanDouble("-", d));
    EXPECT_EQ(d, 7); // untouched when nothing converts

    float f = 0;
    EXPECT_TRUE(ScanFloat("0.1", f));
    EXPECT_EQ(f, 0.1f);

    int i = 0;
    EXPECT_TRUE(ScanInt("42x", i));
    EXPECT_EQ(i, 42);
    EXPECT_TRUE(ScanInt("1.9", i));
    EXPECT_EQ(i, 1);
    EXPECT_TRUE(ScanInt("+7", i));
    EXPECT_EQ(i, 7);
    EXPECT_FALSE(ScanInt("x1", i));

    // A short keeps the low 16 bits of the number: 40000 becomes 40000 - 65536 = -25536, and 65537
    // becomes 1. Overflow is no error here, unlike for double and float.
    std::int16_t s = 0;
    EXPECT_TRUE(ScanShort("40000", s));
    EXPECT_EQ(s, static_cast<std::int16_t>(40000 - 65536));
    EXPECT_TRUE(ScanShort("-32768", s));
    EXPECT_EQ(s, -32768);
    EXPECT_TRUE(ScanShort("65537", s));
    EXPECT_EQ(s, 1);
    EXPECT_FALSE(ScanShort("abc", s));
}

// The same word can differ by type: 1e39 fits a double but exceeds the largest float, about
// 3.4e38, so only the float scan refuses it.
TEST(Scan, RefusesValuesThatAreNoFiniteNumber) {
    // A %lf or %f field that converts to no finite number: NaN, an infinity, or beyond the
    // type's range; the value is left as it was.
    const struct {
        const char* word;
        NumberScan asDouble, asFloat;
    } rows[] = {
        {"nan", NumberScan::NotFinite, NumberScan::NotFinite},
        {"NAN(1)", NumberScan::NotFinite, NumberScan::NotFinite},
        {"inf", NumberScan::NotFinite, NumberScan::NotFinite},
        {"-Infinity", NumberScan::NotFinite, NumberScan::NotFinite},
        {"1e309", NumberScan::NotFinite, NumberScan::NotFinite},
        {"-1e309x", NumberScan::NotFinite, NumberScan::NotFinite},
        {"1e39", NumberScan::Converted, NumberScan::NotFinite},
        {"1e-400", NumberScan::Converted, NumberScan::Converted}, // underflows to 0, as scanf
        {"1.5", NumberScan::Converted, NumberScan::Converted},
        {"n", NumberScan::NoNumber, NumberScan::NoNumber},
        {"", NumberScan::NoNumber, NumberScan::NoNumber},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.word);
        // Both variables start at 7 for each row, so a refused value that was written anyway would
        // show.
        double d = 7;
        float f = 7;
        EXPECT_EQ(ScanNumber(row.word, d), row.asDouble);
        EXPECT_EQ(ScanNumber(row.word, f), row.asFloat);
        if (row.asDouble != NumberScan::Converted) {
            EXPECT_EQ(d, 7);
        }
        if (row.asFloat != NumberScan::Converted) {
            EXPECT_EQ(f, 7);
        }
        // The bool functions fold NoNumber and NotFinite into false. They come last because they
        // may write d and f again.
        EXPECT_EQ(ScanDouble(row.word, d), row.asDouble == NumberScan::Converted);
        EXPECT_EQ(ScanFloat(row.word, f), row.asFloat == NumberScan::Converted);
    }
}

// A field has three outcomes: a finite number gives true, a missing or non-numeric word gives
// false, and a number out of range throws. The message quotes the word as written in the file.
TEST(Scan, FieldOfAModelFileNamesAValueThatIsNoNumber) {
    TextFile text("A 1.5 x 1e309\n");
    TokenReader reader(text.file, "pm.unt");
    ASSERT_TRUE(reader.Next());
    double d = 0;
    EXPECT_TRUE(ScanField(reader, 2, d));
    EXPECT_EQ(d, 1.5);
    EXPECT_FALSE(ScanField(reader, 3, d)); // no number: the caller decides
    EXPECT_FALSE(ScanField(reader, 5, d)); // no such word
    EXPECT_EQ(d, 1.5);
    try {
        ScanField(reader, 4, d);
        ADD_FAILURE() << "1e309 converted";
    } catch (const LoadError& e) {
        EXPECT_EQ(platform::GbkToUtf8(e.what()), "文件pm.unt(第1行)中的数据1e309错误!");
    }
}

TEST(Scan, ReadsAWordNotTheRestOfTheLine) {
    // word() is a view into the line; the conversion must not run into the next word.
    TextFile text("12 34\n");
    TokenReader reader(text.file, "pm.dat");
    ASSERT_TRUE(reader.Next());
    double d = 0;
    ASSERT_TRUE(ScanDouble(reader.word(1), d));
    EXPECT_EQ(d, 12.0);
}

// A name that does not fit together with its terminating zero is refused and the field is left
// alone; a text is cut instead. Five bytes hold at most four characters.
TEST(CopyNameAndText, RejectOrCutWhatDoesNotFit) {
    char field[5];
    // The filler shows that the unused tail is really zeroed, not just ended by one zero byte.
    std::memset(field, 'z', sizeof field);
    EXPECT_TRUE(CopyName(field, sizeof field, "ab"));
    EXPECT_EQ(std::string(field, sizeof field), std::string("ab\0\0\0", 5));
    EXPECT_TRUE(CopyName(field, sizeof field, "abcd"));
    EXPECT_EQ(std::string(field), "abcd");
    EXPECT_FALSE(CopyName(field, sizeof field, "abcde"));
    EXPECT_EQ(std::string(field), "abcd"); // unchanged

    CopyText(field, sizeof field, "abcdefg");
    EXPECT_EQ(std::string(field, sizeof field), std::string("abcd\0", 5));
    CopyText(field, sizeof field, "x");
    EXPECT_EQ(std::string(field, sizeof field), std::string("x\0\0\0\0", 5));

    // A description of ten GBK bytes in a ten-byte field: four whole characters, no half one.
    char text[10];
    // Five characters of two bytes each. With one byte kept for the terminator nine remain, and a
    // plain cut there would split the fifth character, so the text ends after eight.
    const std::string feedTankLevel = platform::Utf8ToGbk("原料罐液位");
    ASSERT_EQ(feedTankLevel.size(), 10u);
    CopyText(text, sizeof text, feedTankLevel);
    EXPECT_EQ(platform::GbkToUtf8(text), "原料罐液");
    // The one-byte "a" shifts the pairs: 1 + 4 * 2 = 9 bytes fill the field exactly up to the
    // terminator.
    CopyText(text, sizeof text, platform::Utf8ToGbk("a原料罐液位"));
    EXPECT_EQ(platform::GbkToUtf8(text), "a原料罐液");
}

} // namespace
} // namespace kestro
