// The operator station's document against a real engine in this process: the demo plant loaded
// with its station server, both on the Qt loop of this thread, over loopback.
#include "torq/app/torq_doc.h"

#include "engine/core/document.h"
#include "engine/core/tests/doc_test_support.h"
#include "link/contract/commands.h"
#include "link/contract/data_index.h"
#include "link/station_client.h"
#include "platform/event_loop.h"
#include "platform/message_box.h"
#include "platform/qt/qt_loop.h"
#include "platform/text.h"
#include "torq/trends/trend_history.h"

#include <QCoreApplication>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

namespace {

using namespace std::chrono_literals;
using kestro::torq::CTORQDoc;
using kestro::torq::Endpoint;
namespace fs = std::filesystem;

int FreePort() {
    return platform::FreeLoopbackPort();
}

void EnsureApplication() {
    static int argc = 1;
    static char name[] = "doc_end_to_end_test";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) new QCoreApplication(argc, argv);
}

class StationAgainstEngine : public kestro::testing_support::DocTest {
protected:
    fs::path ModelSource() const override {
        return fs::path(KESTRO_SOURCE_DIR) / "demo/plant/user";
    }
    void SetUp() override {
        EnsureApplication();
        DocTest::SetUp();
        loop = std::make_unique<platform::QtLoop>();
        kestro::CKestroDoc& engine = MakeDoc();
        engine.eventLoop = loop.get();
        engine.port = FreePort();
        engine.LoadModel();
        ASSERT_NE(engine.server, nullptr);
        station = std::make_unique<CTORQDoc>(*loop);
        station->sheetFile = start_ / "mark.txt";
        station->onQuit = [this](int status) { quitStatus = status; };
    }
    void TearDown() override {
        station.reset();
        second.reset();
        doc_.reset(); // the engine's sockets go before the loop
        loop.reset();
        DocTest::TearDown();
    }
    kestro::CKestroDoc& engine() { return *doc_; }
    Endpoint EngineEndpoint() { return Endpoint{"127.0.0.1", engine().port}; }

    // Turns the loop until `done`; the bound guards against a hang, it is no time limit.
    template <class Done> bool Turn(Done done) {
        for (int round = 0; round < 3000 && !done(); ++round) loop->RunOnce(5ms);
        return done();
    }
    bool Downloaded() {
        return Turn([&] { return station->downloads() >= 1; });
    }

    std::unique_ptr<platform::QtLoop> loop;
    std::unique_ptr<CTORQDoc> station;
    std::unique_ptr<kestro::link::StationClient> second;
    int quitStatus = -1;
};

TEST_F(StationAgainstEngine, DownloadFillsTheTablesAndStartsTheRefreshTimer) {
    platform::MessageCapture boxes;
    ASSERT_TRUE(station->Connect(EngineEndpoint()));
    ASSERT_TRUE(Downloaded());
    const kestro::ControlElements& e = engine().elements;
    ASSERT_EQ(station->client.regCount(), e.regulators.count);
    ASSERT_EQ(station->client.gaugeCount(), e.gauges.count);
    ASSERT_EQ(station->client.manualCount(), e.manuals.count);
    ASSERT_EQ(station->client.switchCount(), e.switches.count);
    ASSERT_GT(station->client.regCount(), 0);
    for (int i = 1; i <= e.regulators.count; ++i)
        EXPECT_EQ(std::memcmp(&station->client.regulators[i], &e.regulators[i],
                              sizeof(kestro::RegRecord)),
                  0)
            << i;
    EXPECT_TRUE(station->refreshTimerRunning());
    EXPECT_TRUE(boxes.messages().empty());
}

TEST_F(StationAgainstEngine, SetValueReachesTheEngineAndASecondStationAfterItsRefresh) {
    platform::MessageCapture boxes;
    ASSERT_TRUE(station->Connect(EngineEndpoint()));
    ASSERT_TRUE(Downloaded());
    second = std::make_unique<kestro::link::StationClient>(*loop);
    bool secondDownloaded = false;
    int forwarded = 0;
    second->onDownloaded = [&] { secondDownloaded = true; };
    second->onOperation = [&](const kestro::link::StationMessage&) { ++forwarded; };
    ASSERT_TRUE(second->Connect("127.0.0.1", static_cast<std::uint16_t>(engine().port)));
    int secondRefreshed = 0;
    second->onRefreshed = [&] { ++secondRefreshed; };
    ASSERT_TRUE(Turn([&] { return secondDownloaded; }));
    // One cycle first: the engine has taken the second station's join before the operation.
    ASSERT_TRUE(second->Refresh());
    ASSERT_TRUE(Turn([&] { return secondRefreshed == 1; }));

    const int fic = station->client.FindRegulator("FIC101");
    ASSERT_GT(fic, 0);
    ASSERT_EQ(second->FindRegulator("fic101"), fic);
    ASSERT_TRUE(station->client.SetRegSV(fic, 42.5f));
    ASSERT_TRUE(Turn([&] { return engine().elements.regulators[fic].SV == 42.5f; }));
    EXPECT_NE(second->regulators[fic].SV, 42.5f); // not before its refresh

    ASSERT_TRUE(second->Refresh());
    ASSERT_TRUE(Turn([&] { return forwarded > 0; }));
    EXPECT_EQ(second->regulators[fic].SV, 42.5f);
    EXPECT_TRUE(boxes.messages().empty());
}

TEST_F(StationAgainstEngine, RefreshBringsTheEnginesValues) {
    platform::MessageCapture boxes;
    ASSERT_TRUE(station->Connect(EngineEndpoint()));
    ASSERT_TRUE(Downloaded());
    ASSERT_GT(station->client.gaugeCount(), 0);
    engine().elements.gauges[1].PV = 123.25f;
    int refreshed = 0;
    station->onRefreshed = [&] { ++refreshed; };
    station->OnTimer(); // what timer 1 does every second
    ASSERT_TRUE(Turn([&] { return refreshed > 0; }));
    EXPECT_EQ(station->client.gauges[1].PV, 123.25f);
}

TEST_F(StationAgainstEngine, RestoreStateDownloadsEverythingAgain) {
    platform::MessageCapture boxes;
    ASSERT_TRUE(station->Connect(EngineEndpoint()));
    ASSERT_TRUE(Downloaded());
    station->OnCommand(kestro::torq::ID_RESTORE_AUTO);
    EXPECT_FALSE(station->refreshTimerRunning());
    ASSERT_TRUE(Turn([&] { return station->downloads() == 2; }));
    EXPECT_TRUE(station->refreshTimerRunning());
    EXPECT_EQ(station->restoredStateMark, 8);
}

// A restore asked for by another station (the trainee station's menu, kestro-ctl) reaches this
// station at its next refresh: it shows the restored modes, set values and outputs.
TEST_F(StationAgainstEngine, RestoreFromAnotherStationShowsTheRestoredModesAtTheNextRefresh) {
    platform::MessageCapture boxes;
    ASSERT_TRUE(station->Connect(EngineEndpoint()));
    ASSERT_TRUE(Downloaded());
    second = std::make_unique<kestro::link::StationClient>(*loop);
    bool secondDownloaded = false;
    second->onDownloaded = [&] { secondDownloaded = true; };
    ASSERT_TRUE(second->Connect("127.0.0.1", static_cast<std::uint16_t>(engine().port)));
    ASSERT_TRUE(Turn([&] { return secondDownloaded; }));

    const int fic = station->client.FindRegulator("FIC101");
    ASSERT_GT(fic, 0);
    const kestro::RegRecord& inEngine = engine().elements.regulators[fic];
    // The state to come back to: manual, output 33 %, set value 40.
    ASSERT_TRUE(station->client.SetRegMode(fic, kestro::link::RegMode::Manual));
    ASSERT_TRUE(station->client.SetRegMV(fic, 33.0f));
    ASSERT_TRUE(station->client.SetRegSV(fic, 40.0f));
    ASSERT_TRUE(Turn([&] { return inEngine.SV == 40.0f; }));
    ASSERT_TRUE(
        engine().TransferState(engine().model.sys.FileName(kestro::StateFileEntry(1)), true));
    // Then automatic with another set value.
    ASSERT_TRUE(station->client.SetRegMode(fic, kestro::link::RegMode::Automatic));
    ASSERT_TRUE(station->client.SetRegSV(fic, 50.0f));
    ASSERT_TRUE(Turn([&] { return inEngine.SV == 50.0f && inEngine.auto_ != 0; }));

    bool restoredSeen = false;
    station->onRestored = [&] { restoredSeen = true; };
    ASSERT_TRUE(second->SendCommand(kestro::command::kRestoreState, 1.0f));
    ASSERT_TRUE(Turn([&] {
        engine().ReadCommand(); // what the engine's tick does first
        return inEngine.auto_ == 0;
    }));
    ASSERT_EQ(inEngine.SV, 40.0f);
    EXPECT_NE(station->client.regulators[fic].auto_, 0); // nothing before its refresh

    station->OnTimer(); // the next refresh cycle
    ASSERT_TRUE(Turn([&] { return station->downloads() == 2; }));
    EXPECT_TRUE(restoredSeen);
    const kestro::RegRecord& shown = station->client.regulators[fic];
    EXPECT_EQ(shown.auto_, 0);
    EXPECT_EQ(shown.SV, 40.0f);
    EXPECT_EQ(shown.MV, inEngine.MV);
    EXPECT_TRUE(station->refreshTimerRunning());
    EXPECT_TRUE(boxes.messages().empty());
}

// The engine's run state reaches the station's marks and status line, whichever station changed
// it: a speed, a fault and a score-and-pause asked for by a second station.
TEST_F(StationAgainstEngine, MarksAndStatusFollowTheEngineWhicheverStationChangedIt) {
    platform::MessageCapture boxes;
    ASSERT_TRUE(station->Connect(EngineEndpoint()));
    ASSERT_TRUE(Downloaded());
    second = std::make_unique<kestro::link::StationClient>(*loop);
    second->downloadOnConnect = false; // commands only, as the trainee station
    bool secondUp = false;
    second->onConnected = [&](int error) { secondUp = error == 0; };
    ASSERT_TRUE(second->Connect("127.0.0.1", static_cast<std::uint16_t>(engine().port)));
    ASSERT_TRUE(Turn([&] { return secondUp; }));
    const auto carryOut = [&](int kind, float argument, auto done) {
        ASSERT_TRUE(second->SendCommand(kind, argument));
        ASSERT_TRUE(Turn([&] {
            engine().ReadCommand(); // what the engine's tick does first
            return done();
        }));
    };
    carryOut(kestro::command::kSpeed, 3.0f, [&] { return engine().debug.speedLevel == 3; });
    carryOut(kestro::command::kFault, static_cast<float>(kestro::command::FaultNumber(2)),
             [&] { return engine().faults.Timer(3) >= 0; });
    carryOut(kestro::command::kScoring, kestro::command::kScoreAndPause,
             [&] { return engine().debug.paused != 0; });
    engine().model.clock.simHours = 1 + 2.0 / 60 + 3.0 / 3600;

    int runStates = 0;
    station->onRunState = [&](const kestro::link::RunStateRecord&) { ++runStates; };
    station->OnTimer(); // the refresh, then the run state
    ASSERT_TRUE(Turn([&] { return runStates > 0; }));
    EXPECT_EQ(station->timeScaleMark, 3);
    EXPECT_EQ(station->faultFlags, (std::array<bool, 8>{false, true}));
    EXPECT_TRUE(station->anyFault);
    EXPECT_TRUE(station->paused);
    EXPECT_TRUE(station->scored);
    EXPECT_TRUE(station->CommandState(kestro::torq::ID_SPEED_1 + 2).checked);
    EXPECT_TRUE(station->CommandState(kestro::torq::ID_SCORE_AND_PAUSE).checked);
    EXPECT_TRUE(station->CommandState(kestro::torq::ID_VIEW_SHEET).enabled);
    ASSERT_TRUE(station->client.runState().has_value());
    std::array<std::string, 8> names{"泵停", "阀卡"};
    EXPECT_EQ(kestro::torq::RunStateStatus(*station->client.runState(), names),
              "模拟时间 1:02:03  16倍实时  暂停  事故：阀卡");

    // Clearing from the other station clears the marks here.
    carryOut(kestro::command::kFault, kestro::command::kClearFaults,
             [&] { return engine().faults.Timer(3) < 0; });
    carryOut(kestro::command::kScoring, kestro::command::kResume,
             [&] { return engine().debug.paused == 0; });
    const int before = runStates;
    station->OnTimer();
    ASSERT_TRUE(Turn([&] { return runStates > before; }));
    EXPECT_FALSE(station->anyFault);
    EXPECT_EQ(station->faultFlags, (std::array<bool, 8>{}));
    EXPECT_FALSE(station->paused);
    EXPECT_EQ(kestro::torq::RunStateStatus(*station->client.runState(), names),
              "模拟时间 1:02:03  16倍实时");
    EXPECT_TRUE(boxes.messages().empty());
}

// The engine ends under the station: the station knows at once, refuses and reports every
// operation and command, and a failed reconnect leaves it up.
TEST_F(StationAgainstEngine, EngineGoneRefusesOperationsAndReportsThem) {
    platform::MessageCapture boxes;
    ASSERT_TRUE(station->Connect(EngineEndpoint()));
    ASSERT_TRUE(Downloaded());
    std::vector<bool> told;
    station->onEngineGone = [&](bool gone) { told.push_back(gone); };
    const int fic = station->client.FindRegulator("FIC101");
    ASSERT_GT(fic, 0);
    const float sv = station->client.regulators[fic].SV;
    doc_.reset(); // the engine ends
    ASSERT_TRUE(Turn([&] { return station->engineGone(); }));
    EXPECT_EQ(told, std::vector<bool>{true});
    EXPECT_FALSE(station->refreshTimerRunning());

    EXPECT_FALSE(station->client.SetRegSV(fic, sv + 10.0f));
    EXPECT_EQ(station->client.regulators[fic].SV, sv);
    EXPECT_FALSE(station->CommandState(kestro::torq::ID_SCORE_AND_PAUSE).enabled);
    EXPECT_FALSE(station->CommandState(kestro::torq::ID_SPEED_1).enabled);
    boxes.clear();
    EXPECT_TRUE(station->OnCommand(kestro::torq::ID_SCORE_AND_PAUSE));
    EXPECT_FALSE(station->paused);
    ASSERT_EQ(boxes.messages().size(), 1u);
    EXPECT_EQ(boxes.messages()[0].text, kestro::torq::kEngineGoneRefused);

    boxes.clear();
    station->Reconnect();
    ASSERT_TRUE(Turn([&] { return !boxes.messages().empty(); }));
    EXPECT_EQ(boxes.messages().back().text, kestro::torq::kReconnectFailed);
    EXPECT_TRUE(station->engineGone());
    EXPECT_EQ(quitStatus, -1); // the station stays up
}

TEST_F(StationAgainstEngine, ScoreSheetArrivesInMarkTxt) {
    platform::MessageCapture boxes;
    ASSERT_TRUE(station->Connect(EngineEndpoint()));
    ASSERT_TRUE(Downloaded());
    fs::path shown;
    station->onShowSheet = [&](const fs::path& file) { shown = file; };
    station->OnCommand(kestro::torq::ID_SCORE_AND_PAUSE);
    // The engine takes the command from its command file on its next tick.
    ASSERT_TRUE(Turn([&] {
        engine().OnTick();
        return engine().debug.scored != 0;
    }));
    station->OnCommand(kestro::torq::ID_VIEW_SHEET);
    ASSERT_TRUE(Turn([&] { return !shown.empty(); }));
    EXPECT_EQ(shown, start_ / "mark.txt");
    EXPECT_FALSE(kestro::testing_support::ReadText(shown).empty());
}

// Splits one CSV line without quotes (the trend export quotes nothing: tags hold no commas).
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    std::string field;
    while (std::getline(in, field, ',')) fields.push_back(field);
    if (!line.empty() && line.back() == ',') fields.emplace_back();
    return fields;
}

// A scripted run: the engine steps, the station refreshes, asks the run state and takes a row
// of its history every second, a gauge is driven through its alarm limits; the trend export of the
// demo's feed group and the alarm journal hold exactly the values the engine sent. The history
// holds less than the run, so its ring wraps.
TEST_F(StationAgainstEngine, TrendExportAndJournalHoldTheValuesTheEngineSent) {
    platform::MessageCapture boxes;
    ASSERT_TRUE(station->Connect(EngineEndpoint()));
    ASSERT_TRUE(Downloaded());
    const kestro::torq::ElementTables tables = kestro::torq::TablesOf(station->client);
    kestro::torq::TrendFile groups =
        kestro::torq::ReadTrendFile(fs::path(KESTRO_SOURCE_DIR) / "demo/station/MAP/TREND_DEF.TAB");
    ASSERT_FALSE(groups.groups.empty());
    for (kestro::torq::TrendGroup& g : groups.groups) kestro::torq::BindPens(g, tables);
    const kestro::torq::TrendGroup& feed = groups.groups[0];
    constexpr int kHeld = 20, kSeconds = 32;
    station->trendHistory = kestro::torq::CTrendHistory(kHeld);
    station->trendHistory.Track(kestro::torq::PenCodes(groups.groups));

    const int level = station->client.FindGauge("LI100");
    ASSERT_GT(level, 0);
    const kestro::GaugRecord limits = station->client.gauges[level];
    // What the engine sent, a row a second: each plotted pen's PV of its record.
    std::vector<std::vector<float>> sent;
    const std::int64_t start = 1'798'700'000;
    std::vector<double> simulatedSent; // the engine's simulated time, s
    // FIC101's PV, SV and MV as sent, for its faceplate's recent history.
    const int fic = station->client.FindRegulator("FIC101");
    ASSERT_GT(fic, 0);
    std::vector<std::array<float, 3>> ficSent;
    int refreshed = 0, runStates = 0;
    station->onRefreshed = [&] { ++refreshed; };
    station->onRunState = [&](const kestro::link::RunStateRecord&) { ++runStates; };
    for (int second = 0; second < kSeconds; ++second) {
        engine().OnTick();
        engine().OnTick(); // two steps of 0.5 s
        // The level is driven over the engine's own value: in band, above HH for four
        // seconds, back.
        engine().elements.gauges[level].PV = second >= 10 && second < 14
                                                 ? limits.HH + 1.25f
                                                 : (limits.LO + limits.HI) / 2 + 0.01f * second;
        std::vector<float> row;
        for (const kestro::torq::TrendPen& pen : feed.pens) {
            if (pen.empty) continue;
            row.push_back(pen.code > 1000 ? engine().elements.regulators[pen.code - 1000].PV
                                          : engine().elements.gauges[pen.code].PV);
        }
        sent.push_back(row);
        simulatedSent.push_back(engine().model.clock.simHours * 3600);
        if (second == 5) { // the trainee moves the set value; the engine has it at once
            ASSERT_TRUE(station->client.SetRegSV(fic, 42.5f));
            ASSERT_TRUE(Turn([&] { return engine().elements.regulators[fic].SV == 42.5f; }));
        }
        const kestro::RegRecord& r = engine().elements.regulators[fic];
        ficSent.push_back({r.PV, r.SV, r.MV});
        station->OnTimer(); // the refresh, then the run state
        ASSERT_TRUE(Turn([&] { return refreshed == second + 1 && runStates == second + 1; }));
        // The station's clock, with the wall second made certain.
        const kestro::torq::SampleTime now{start + second, station->Now().simulated};
        station->trendHistory.Sample(kestro::torq::TablesOf(station->client), now);
        station->CheckAlarms(kestro::torq::LocalClockTimeAt(now.wall));
        station->SampleRegulators(now);
    }
    ASSERT_EQ(station->trendHistory.size(), kHeld);
    // The recent history of every regulator holds the whole run.
    const kestro::torq::CTrendHistory& recent = station->recentRegulators;
    ASSERT_EQ(recent.size(), kSeconds);
    ASSERT_EQ(recent.seriesCount(), 3 * station->client.regCount());
    const kestro::torq::TrendQuantity quantities[] = {kestro::torq::TrendQuantity::PV,
                                                      kestro::torq::TrendQuantity::SV,
                                                      kestro::torq::TrendQuantity::MV};
    for (int second = 0; second < kSeconds; ++second)
        for (int q = 0; q < 3; ++q)
            EXPECT_EQ(recent.ValueAt(recent.SeriesOf(1000 + fic, quantities[q]), second),
                      ficSent[static_cast<std::size_t>(second)][static_cast<std::size_t>(q)])
                << "second " << second << " quantity " << q;
    EXPECT_EQ(recent.ValueAt(recent.SeriesOf(1000 + fic, kestro::torq::TrendQuantity::SV), 5),
              42.5f);

    const std::string csv = kestro::torq::TrendCsv(
        station->trendHistory, feed, kestro::torq::WindowOf(station->trendHistory, 0, 0));
    std::istringstream lines(csv);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "date,time,simulated_s,LIC100.PV,FIC101.PV,TIC106.PV,LI100.PV,PI101.PV,"
                    "TI101.PV,QI106.PV");
    int row = kSeconds - kHeld; // the oldest rows held
    while (std::getline(lines, line)) {
        const std::vector<std::string> fields = Fields(line);
        ASSERT_EQ(fields.size(), 3 + sent[0].size()) << line;
        char simulated[32];
        std::snprintf(simulated, sizeof simulated, "%.1f",
                      simulatedSent[static_cast<std::size_t>(row)]);
        EXPECT_EQ(fields[2], simulated) << line;
        for (std::size_t p = 0; p < sent[0].size(); ++p)
            EXPECT_EQ(std::stof(fields[3 + p]), sent[static_cast<std::size_t>(row)][p])
                << line << " pen " << p;
        ++row;
    }
    EXPECT_EQ(row, kSeconds);

    // The journal of the level: raised at second 10 with the value sent, back to normal at 14.
    std::vector<kestro::torq::JournalEntry> ofLevel;
    for (const kestro::torq::JournalEntry& e : station->journal.entries())
        if (e.element == kestro::torq::ElementKind::Gauge && e.number == level)
            ofLevel.push_back(e);
    ASSERT_EQ(ofLevel.size(), 2u);
    EXPECT_EQ(ofLevel[0].kind, kestro::torq::AlarmEvent::Kind::Raised);
    EXPECT_EQ(ofLevel[0].state, "HH NOACK");
    char value[32];
    std::snprintf(value, sizeof value, "%.1f", static_cast<double>(limits.HH + 1.25f));
    EXPECT_EQ(ofLevel[0].value, value);
    EXPECT_EQ(ofLevel[0].second, start + 10);
    EXPECT_EQ(ofLevel[0].simulated, simulatedSent[10]);
    EXPECT_EQ(ofLevel[1].kind, kestro::torq::AlarmEvent::Kind::Cleared);
    EXPECT_EQ(ofLevel[1].second, start + 14);
    EXPECT_EQ(ofLevel[1].simulated, simulatedSent[14]);
    EXPECT_GT(simulatedSent[14], simulatedSent[10]); // the engine stepped
    EXPECT_TRUE(boxes.messages().empty());
}

TEST(StationConnect, RefusedConnectionShowsTheBoxAndEndsWithStatusOne) {
    EnsureApplication();
    platform::QtLoop loop;
    CTORQDoc station(loop);
    int status = -1;
    station.onQuit = [&](int s) { status = s; };
    platform::MessageCapture boxes;
    station.Connect(Endpoint{"127.0.0.1", FreePort()});
    for (int round = 0; round < 1000 && status < 0; ++round) loop.RunOnce(5ms);
    EXPECT_EQ(status, 1);
    ASSERT_FALSE(boxes.messages().empty());
    EXPECT_EQ(boxes.messages().back().text, "无法连接到服务器，程序将退出！");
    EXPECT_EQ(boxes.messages().back().caption, "TORQ1.0");
}

} // namespace
