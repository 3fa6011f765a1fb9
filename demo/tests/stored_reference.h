#pragma once
// A run's values compared with a stored reference file ("name value" lines, "/" comments) within a
// relative tolerance; with KESTRO_UPDATE_REFERENCE=1 the file is written anew from the run and the
// test is skipped.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace kestro::demo_testing {

inline void ExpectMatchesStoredReference(const std::map<std::string, double>& observed,
                                         const std::filesystem::path& referenceFile,
                                         const std::string& heading, double relativeTolerance) {
    if (const char* update = std::getenv("KESTRO_UPDATE_REFERENCE"); update && *update == '1') {
        std::ofstream out(referenceFile);
        out << "/ " << heading << '\n';
        out.precision(10);
        for (const auto& [name, value] : observed) out << name << ' ' << value << '\n';
        GTEST_SKIP() << "reference written to " << referenceFile;
    }
    std::ifstream in(referenceFile);
    ASSERT_TRUE(in) << referenceFile;
    std::map<std::string, double> reference;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '/') continue;
        std::istringstream words(line);
        std::string name;
        double value = 0;
        if (words >> name >> value) reference[name] = value;
    }
    ASSERT_EQ(reference.size(), observed.size());
    for (const auto& [name, value] : observed) {
        const auto stored = reference.find(name);
        ASSERT_NE(stored, reference.end()) << name;
        EXPECT_NEAR(value, stored->second,
                    relativeTolerance * std::max(1.0, std::fabs(stored->second)))
            << name;
    }
}

} // namespace kestro::demo_testing
