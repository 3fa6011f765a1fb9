// Numbers that are not numbers: a value that is no finite number ("nan", "inf", or one beyond
// the range of a double, "1e309") in any numeric field of the demo plant's files ends the load
// with its file's data error, naming the file, the line and, where the message has room, the
// word. Before, the plant ran on NaN.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/load_error.h"
#include "engine/core/tests/doc_test_support.h"

namespace kestro {
namespace {

using testing_support::DocTest;
namespace fs = std::filesystem;

// A numeric field of the demo plant: the line whose first words are `key`, its word `word`.
struct NumberField {
    const char* name;
    const char* file;
    const char* key;
    int word;
    const char* message; // the file's data error, with {file}, {line} and {value}
};

constexpr const char* kWithWord = "文件{file}(第{line}行)中的数据{value}错误!";

const NumberField kFields[] = {
    {"StreamFlow", "demo.str", "FEED0", 2, kWithWord},
    {"StreamTemperature", "demo.str", "FEED", 3, kWithWord},
    {"StreamComposition", "demo.str", "F101", 9, kWithWord},
    {"ComponentMw", "demo.bas", "METHANOL", 2, "文件{file}中数据错误(第{line}行)!"},
    {"ComponentEnthalpy", "demo.bas", "WATER", 18, "文件{file}中数据错误(第{line}行)!"},
    {"ValveFlow", "demo.unt", "V   LV100", 14, kWithWord},
    {"ValveScale", "demo.unt", "V   HV101", 21, kWithWord},
    {"RegulatorSetValue", "demo.unt", "R   FIC101", 8, kWithWord},
    {"RegulatorTi", "demo.unt", "R   PIC102", 18, kWithWord},
    {"ManualValue", "demo.unt", "M   HC101", 3, kWithWord},
    {"PnodePressure", "demo.unt", "P   PN101", 4, kWithWord},
    {"DtankDiameter", "demo.unt", "T   D101", 3, kWithWord},
    {"DtankFactor", "demo.unt", "T   D101", 11, kWithWord},
    {"AtankHeight", "demo.unt", "A   TK100", 4, kWithWord},
    {"AtankRelaxation", "demo.unt", "A   TK100", 21, kWithWord},
    {"ShexcK", "demo.unt", "S   E101", 7, kWithWord},
    {"GhexcArea", "demo.unt", "G   E102", 6, kWithWord},
    {"CdtankArea", "demo.unt", "R101   R101", 5, kWithWord},
    {"CdtankLevel", "demo.unt", "R101   R101", 10, kWithWord},
    {"FaultValue", "faults.dat", "6  0   VALVE", 6, kWithWord},
    {"CheckLimit", "checks.dat", "LOWLEVEL", 5, kWithWord},
    {"WiringScale", "wiring.dat", "REGULATOR          LIC103", 6,
     "文件{file}(第{line}行)中的换算数据错误!"},
    {"RuleWeight", "demo.tab", "STEAMLATE", 2, "文件{file}(第{line}行)中数据错误!"},
};

class NotANumberTest : public DocTest {
protected:
    fs::path ModelSource() const override {
        return fs::path(KESTRO_SOURCE_DIR) / "demo/plant/user";
    }

    // Replaces the field's word; returns the line number, 0 when the line is not there.
    int Replace(const NumberField& field, const std::string& value) {
        std::istringstream in(testing_support::ReadText(ModelFile(field.file)));
        std::string text, line;
        int number = 0, found = 0;
        while (std::getline(in, line)) {
            ++number;
            if (found == 0 && line.rfind(field.key, 0) == 0) {
                found = number;
                line = ReplaceWord(line, field.word, value);
            }
            text += line + "\n";
        }
        testing_support::WriteText(ModelFile(field.file), text);
        return found;
    }

    static std::string ReplaceWord(const std::string& line, int word, const std::string& value) {
        std::size_t at = 0;
        for (int i = 1;; ++i) {
            const std::size_t start = line.find_first_not_of(" \t", at);
            if (start == std::string::npos) return line;
            const std::size_t end = std::min(line.find_first_of(" \t", start), line.size());
            if (i == word) return line.substr(0, start) + value + line.substr(end);
            at = end;
        }
    }

    std::string LoadError() {
        try {
            LoadDoc();
        } catch (const kestro::LoadError& e) {
            return platform::GbkToUtf8(e.what());
        }
        return "(no error)";
    }
};

TEST_F(NotANumberTest, EveryNumericReaderRefusesNonFiniteValues) {
    for (const NumberField& field : kFields) {
        for (const char* value : {"nan", "-inf", "1e309"}) {
            SCOPED_TRACE(std::string(field.name) + " " + value);
            const std::string original = testing_support::ReadText(ModelFile(field.file));
            const int line = Replace(field, value);
            ASSERT_NE(line, 0) << field.key;
            std::string expected = field.message;
            for (const auto& [mark, text] :
                 {std::pair<std::string, std::string>{"{file}", field.file},
                  {"{line}", std::to_string(line)},
                  {"{value}", value}})
                if (const std::size_t at = expected.find(mark); at != std::string::npos)
                    expected.replace(at, mark.size(), text);
            EXPECT_EQ(LoadError(), expected);
            testing_support::WriteText(ModelFile(field.file), original);
        }
    }
}

TEST_F(NotANumberTest, TheDemoPlantLoadsAsItIs) {
    EXPECT_EQ(LoadError(), "(no error)");
}

} // namespace
} // namespace kestro
