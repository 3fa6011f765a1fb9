// Reference run of the demo plant: one simulated hour from the stream file's state, checked
// against the balances the plant must satisfy and against the stored reference values.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "engine/core/document.h"
#include "engine/core/tests/doc_test_support.h"
#include "engine/core/tests/support/allocation_counter.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;

const fs::path kSource = fs::path(KESTRO_SOURCE_DIR) / "demo";
constexpr int kStepsPerHour = 7200; // 0.5 s steps

class DemoPlant : public testing_support::LoadedDocTest {
protected:
    fs::path ModelSource() const override { return kSource / "plant/user"; }

    double Flow(const char* stream) {
        const int k = doc().model.streams.FindStream(stream);
        EXPECT_NE(k, 0) << stream;
        return doc().model.streams[k].F;
    }
    double RegulatorPV(const char* name) {
        const int i = doc().elements.regulators.Find(name);
        EXPECT_NE(i, 0) << name;
        return doc().elements.regulators[i].PV;
    }
    double GaugePV(const char* name) {
        const int i = doc().elements.gauges.Find(name);
        EXPECT_NE(i, 0) << name;
        return doc().elements.gauges[i].PV;
    }

    // The quantities the reference holds, by name.
    std::map<std::string, double> Observed() {
        return {
            {"F.FEED", Flow("FEED")},
            {"F.OUT1", Flow("OUT1")},
            {"F.OUT2", Flow("OUT2")},
            {"PV.FIC101", RegulatorPV("FIC101")},
            {"PV.PIC102", RegulatorPV("PIC102")},
            {"PV.TI101", GaugePV("TI101")},
            {"PV.PI101", GaugePV("PI101")},
            {"PV.LI101", GaugePV("LI101")},
            {"PV.FQ101", GaugePV("FQ101")},
        };
    }
};

TEST_F(DemoPlant, ReachesItsSetPointsWithBalancedFlows) {
    for (int i = 0; i < kStepsPerHour; ++i) doc().OnTick();

    EXPECT_NEAR(RegulatorPV("FIC101"), 80.0, 0.8);  // kmol/h, the flow controller's SV
    EXPECT_NEAR(RegulatorPV("PIC102"), 300.0, 3.0); // kPa, the pressure controller's SV
    // Steady header: what comes in goes out.
    EXPECT_NEAR(Flow("FEED"), Flow("OUT1") + Flow("OUT2"), 0.01 * Flow("FEED"));
    // The totaliser integrates the feed over the hour, kmol.
    EXPECT_GT(GaugePV("FQ101"), 60.0);
    EXPECT_LT(GaugePV("FQ101"), 100.0);
    EXPECT_NEAR(GaugePV("TI101"), 40.0, 1e-3); // °C, the feed temperature of the stream file
}

// A tick of the running plant (model step, measurement, service step with the command file,
// regulators, valves) allocates nothing; only the automatic state save, every 30 simulated
// minutes, builds its image.
TEST_F(DemoPlant, TicksAllocateNothing) {
    for (int i = 0; i < 10; ++i) doc().OnTick();
    testing_support::AllocationCounter counter;
    for (int i = 0; i < 1000; ++i) doc().OnTick();
    EXPECT_EQ(counter.count(), 0);
}

// The stored reference (demo/tests/reference.txt, "name value" lines) is compared within a
// relative tolerance; KESTRO_UPDATE_REFERENCE=1 writes it anew from this run.
TEST_F(DemoPlant, MatchesTheStoredReferenceRun) {
    for (int i = 0; i < kStepsPerHour; ++i) doc().OnTick();
    const std::map<std::string, double> observed = Observed();
    const fs::path referenceFile = kSource / "tests/reference.txt";

    if (const char* update = std::getenv("KESTRO_UPDATE_REFERENCE"); update && *update == '1') {
        std::ofstream out(referenceFile);
        out << "/ Demo plant after one simulated hour (7200 steps of 0.5 s)\n";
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
        ASSERT_TRUE(reference.count(name)) << name;
        EXPECT_NEAR(value, reference[name], 1e-6 * std::max(1.0, std::fabs(reference[name])))
            << name;
    }
}

} // namespace
} // namespace kestro
