#include "ctl/play.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestro::play {
namespace {

TEST(PlayParse, EveryCommandOfTheVocabulary) {
    const std::vector<Command> c = ParseText("# a comment line\n"
                                             "/ another\n"
                                             "\n"
                                             "on XS101   # pump\n"
                                             "off XS105\n"
                                             "set FIC101.sv 50\n"
                                             "set TIC105.MV 0.25\n"
                                             "set HC101 1\n"
                                             "mode FIC104 cas\n"
                                             "cmd 5 2\n"
                                             "wait 4.5\n"
                                             "wait LI100 > 0.21 30\n"
                                             "wait FIC101.PV < 45\n",
                                             "startup.ctl");
    // Fatal on a mismatch, because the checks below index up to c[9].
    ASSERT_EQ(c.size(), 10u);
    EXPECT_EQ(c[0].op, Op::On);
    EXPECT_EQ(c[0].tag, "XS101");
    EXPECT_EQ(c[0].line, 4);
    EXPECT_EQ(c[1].op, Op::Off);
    EXPECT_EQ(c[2].op, Op::SetSV);
    EXPECT_EQ(c[2].tag, "FIC101");
    EXPECT_EQ(c[2].value, 50);
    EXPECT_EQ(c[3].op, Op::SetMV);
    EXPECT_EQ(c[3].value, 0.25);
    // With no field after the tag, set becomes SetManual; .sv and .MV above select SetSV and
    // SetMV, in either case of letters.
    EXPECT_EQ(c[4].op, Op::SetManual);
    EXPECT_EQ(c[5].op, Op::Mode);
    EXPECT_EQ(c[5].mode, "cas");
    EXPECT_EQ(c[6].op, Op::Command);
    EXPECT_EQ(c[6].kind, 5);
    EXPECT_EQ(c[6].value, 2);
    EXPECT_EQ(c[7].op, Op::Wait);
    EXPECT_EQ(c[7].minutes, 4.5);
    EXPECT_EQ(c[8].op, Op::WaitUntil);
    EXPECT_TRUE(c[8].above);
    EXPECT_EQ(c[8].value, 0.21);
    EXPECT_EQ(c[8].minutes, 30);
    EXPECT_EQ(c[9].field, "PV");
    EXPECT_FALSE(c[9].above);
    // This wait gives a condition but no time, so the default limit fills in minutes.
    EXPECT_EQ(c[9].minutes, kDefaultWaitLimit);
}

TEST(PlayParse, BadLinesNameTheFileAndTheLine) {
    struct Row {
        const char* line;
        const char* message; // part of the error
    };
    const Row rows[] = {
        {"jump XS101", "unknown command"},
        {"on", "on needs TAG"},
        {"on XS101.PV", "a switch has no field"},
        {"set FIC101.SV", "set needs TAG and VALUE"},
        {"set FIC101.SV fifty", "VALUE is no number"},
        {"set FIC101.XX 1", "set takes TAG.SV, TAG.MV or TAG"},
        {"mode FIC101 fast", "the mode is man, auto or cas"},
        {"cmd x 1", "KIND must be a 16-bit number"},
        {"cmd 70000 1", "KIND must be a 16-bit number"},
        {"wait -1", "MINUTES must not be negative"},
        {"wait LI100 = 0.2", "the comparison is > or <"},
        {"wait LI100.SV > 0.2", "wait reads TAG, TAG.PV or TAG.MV"},
        {"wait LI100 >", "wait needs MINUTES or TAG"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        try {
            ParseText(std::string("on XS101\n") + row.line + "\n", "startup.ctl");
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find("startup.ctl:2: "), std::string::npos) << what;
            EXPECT_NE(what.find(row.message), std::string::npos) << what;
        }
    }
}

// An executor that records what it is asked and lets the value of one tag rise with time.
class Recorder : public Executor {
public:
    std::string Operate(const Command& c) override {
        // Logged before the outcome is decided, so a failed operation also appears in the log.
        log.push_back(c.text);
        return c.tag == "BAD" ? "no element BAD" : "";
    }
    std::string Read(const Command&, double& out) override {
        // The command is ignored: any tag reads the same clock.
        out = minutes; // the value rises one unit a simulated minute
        return "";
    }
    double Advance(double m) override {
        minutes += m;
        return m;
    }
    std::vector<std::string> log;
    double minutes = 0;
};

TEST(Play, WaitsAndOperationsInOrder) {
    Recorder r;
    const PlayResult result = Play(ParseText("on A\nwait 2\nwait X > 5.05 10\non B\n"
                                             "wait X < 0 1\non C\n",
                                             "f"),
                                   r);
    // A wait that runs out of time is no error: it is listed in gaveUp by its script line, 5 here,
    // and "on C" still runs.
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(r.log, (std::vector<std::string>{"on A", "on B", "on C"}));
    // 2 minutes, then until the value passes 5.05 (checked every 0.1 minute), then a wait that
    // gives up after its minute.
    EXPECT_NEAR(result.simulatedMinutes, 2 + 3.1 + 1, 1e-6);
    EXPECT_EQ(result.gaveUp, (std::vector<int>{5}));
}

TEST(Play, StopsAtTheFirstOperationThatFails) {
    Recorder r;
    const PlayResult result = Play(ParseText("on A\non BAD\non C\n", "f"), r);
    // Play puts the script line in front of the executor's own text.
    EXPECT_EQ(result.error, "line 2: no element BAD");
    EXPECT_EQ(r.log, (std::vector<std::string>{"on A", "on BAD"}));
}

} // namespace
} // namespace kestro::play
