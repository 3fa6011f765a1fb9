// The trend and alarm windows drawn offscreen over a station client's tables.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QWheelEvent>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "link/station_client.h"
#include "platform/event_loop.h"
#include "torq/alarms/alarm_dlg.h"
#include "torq/faceplates/faceplates.h"
#include "torq/faceplates/reg_trend.h"
#include "torq/tests/screen_test_support.h"
#include "torq/trends/trend_dlg.h"

namespace kestro::torq {
namespace {

namespace fs = std::filesystem;

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::App();
        client.regulators.resize(2);
        std::strcpy(client.regulators[1].name, "FIC1");
        client.regulators[1].lo = 0, client.regulators[1].hi = 100, client.regulators[1].PV = 50;
        client.gauges.resize(2);
        std::strcpy(client.gauges[1].name, "TI1");
        client.gauges[1].lo = 0, client.gauges[1].hi = 200, client.gauges[1].PV = 150;
        std::memcpy(client.gauges[1].unit, "C", 2);
        folder = fs::temp_directory_path() / ("trend-test-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        std::ofstream(folder / "TREND_DEF.TAB")
            << "// groups\nG1 feed FIC1.PV - TI1.PV\nG2 two TI1.PV\n";
    }
    void TearDown() override { fs::remove_all(folder); }

    platform::PollLoop loop;
    link::StationClient client{loop};
    fs::path folder;
};

QRgb At(const QImage& image, int x, int y) {
    return image.pixel(x, y) & 0xFFFFFF;
}

TEST_F(WindowTest, TrendPensLabelsAndCurves) {
    CTrendDlg dlg(client, folder / "TREND_DEF.TAB");
    dlg.clock = [] { return ClockTime{2026, 12, 31, 10, 0, 30}; };
    ASSERT_EQ(dlg.selector().count(), 2);
    EXPECT_EQ(dlg.selector().itemText(0).toStdString(), "G1         feed");
    EXPECT_EQ(dlg.penLabel(0).text().toStdString(), "FIC1.PV");
    EXPECT_EQ(dlg.penLabel(1).text().toStdString(), ""); // a "-" pen has no label
    EXPECT_EQ(dlg.axisLabel(0).text().toStdString(), "100.0");
    EXPECT_EQ(dlg.axisLabel(10).text().toStdString(), "0.0");

    // Hidden, the window samples all the same.
    for (int i = 0; i < 10; ++i) dlg.OnTimer();
    EXPECT_EQ(dlg.timeLabel(0).text().toStdString(), "10:00:30");
    EXPECT_EQ(dlg.timeLabel(6).text().toStdString(), "09:54:30");
    EXPECT_EQ(dlg.penValue(0).text().toStdString(), "50.0");
    EXPECT_EQ(dlg.penValue(1).text().toStdString(), "-");

    const CTrendPlot& plot = dlg.plot();
    // 360 points, six minutes, fill the width that the time axis labels.
    EXPECT_EQ(plot.points(), kTrendPoints);
    EXPECT_EQ(plot.x(), 10 * plot.step());
    const QImage image = plot.Compose();
    const int x = CTrendPlot::kMargin + plot.x() - 1;
    const int h = plot.height();
    // Pen 1 (red) at half its range, pen 3 (yellow) at half of its own.
    EXPECT_EQ(At(image, x, CTrendPlot::kMargin + h / 2), 0xFF0000u);
    // Nothing of the "-" pen (green) anywhere on the bottom line.
    for (int px = 0; px < image.width(); ++px)
        ASSERT_NE(At(image, px, CTrendPlot::kMargin + h), 0x00FF00u) << px;
}

TEST_F(WindowTest, AValueAboveHiIsClippedAndTheGroupChangeStartsAfresh) {
    client.regulators[1].PV = 500; // far above hi
    CTrendDlg dlg(client, folder / "TREND_DEF.TAB");
    for (int i = 0; i < 5; ++i) dlg.OnTimer();
    const QImage image = dlg.plot().Compose();
    // No red inside the plot area: the curve runs above its top.
    for (int y = CTrendPlot::kMargin; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ASSERT_NE(At(image, x, y), 0xFF0000u);
    dlg.SelectGroup(1);
    EXPECT_EQ(dlg.plot().x(), 0);
    EXPECT_EQ(dlg.penLabel(0).text().toStdString(), "TI1.PV");
    EXPECT_EQ(dlg.axisLabel(0).text().toStdString(), "200.0");
}

TEST_F(WindowTest, TheCurvesMoveOnThroughTheSecondStrip) {
    CTrendDlg dlg(client, folder / "TREND_DEF.TAB");
    const int points = (dlg.plot().Compose().width() - 2 * CTrendPlot::kMargin) / dlg.plot().step();
    for (int i = 0; i < points + 10; ++i) dlg.OnTimer();
    EXPECT_EQ(dlg.plot().x(), 9 * dlg.plot().step());
    const QImage image = dlg.plot().Compose();
    const int y = CTrendPlot::kMargin + dlg.plot().height() / 2;
    // The whole width shows the curve: the older strip on the left, the newer on the right.
    EXPECT_EQ(At(image, CTrendPlot::kMargin + 20, y), 0xFF0000u);
    EXPECT_EQ(At(image, image.width() - CTrendPlot::kMargin - 2, y), 0xFF0000u);
}

TEST_F(WindowTest, AlarmWindowShowsRowsAndAcknowledgesTheSelection) {
    client.regulators[1].LL = 0, client.regulators[1].LO = 10, client.regulators[1].HI = 90;
    client.regulators[1].HH = 95;
    CAlarmList list;
    CAlarmJournal journal;
    journal.Attach(list);
    std::vector<std::int32_t> regStates(801), gaugeStates(801);
    client.gauges[1].LL = 10, client.gauges[1].LO = 20, client.gauges[1].HI = 80;
    client.gauges[1].HH = 90, client.gauges[1].PV = 95;
    const ElementTables tables = TablesOf(client);
    list.Tick(tables, regStates, gaugeStates, ClockTime{2026, 12, 31, 8, 9, 10});
    CAlarmDlg dlg(list, nullptr, &journal);
    dlg.Refresh();
    ASSERT_NE(dlg.journalTable(), nullptr);
    EXPECT_EQ(dlg.journalTable()->rowCount(), 1);
    EXPECT_EQ(dlg.journalTable()->item(0, 4)->text().toStdString(), "TI1");
    EXPECT_EQ(dlg.journalTable()->item(0, 2)->text().toStdString(), ""); // no simulated time told
    const fs::path csv = folder / "journal.csv";
    ASSERT_TRUE(dlg.ExportJournal(csv));
    std::ifstream in(csv);
    std::string header;
    std::getline(in, header);
    EXPECT_EQ(header, "date,time,simulated,event,tag,description,state,value,unit");
    QTableWidget& table = dlg.table();
    ASSERT_EQ(table.rowCount(), 1);
    EXPECT_EQ(table.horizontalHeaderItem(4)->text().toStdString(), "表号");
    EXPECT_EQ(table.columnWidth(4), 120);
    EXPECT_EQ(table.item(0, 4)->text().toStdString(), "TI1");
    EXPECT_EQ(table.item(0, 8)->text().toStdString(), "HH NOACK");
    EXPECT_EQ(table.item(0, 7)->text().toStdString(), "C");
    dlg.AcknowledgeSelection(); // nothing selected: every row
    EXPECT_EQ(table.item(0, 8)->text().toStdString(), "HH ACK");
    dlg.ClearValues();
    EXPECT_TRUE(table.item(0, 6)->text().isEmpty());
}

// The history's series of the test's groups: FIC1 (1001), then TI1 (1).
constexpr int kFic1 = 0, kTi1 = 1;
constexpr std::int64_t kStart = 1'798'700'000;

class HistoryWindowTest : public WindowTest {
protected:
    // The window on a history whose rows come a second apart from kStart.
    std::unique_ptr<CTrendDlg> Open() {
        auto dlg = std::make_unique<CTrendDlg>(client, folder / "TREND_DEF.TAB", nullptr, &history);
        dlg->sampleTime = [this] { return SampleTime{kStart + history.appended()}; };
        return dlg;
    }
    // `seconds` rows of the two series, FIC1 rising 0.01 a second from 10, TI1 at 150.
    void Fill(int seconds) {
        for (int k = 0; k < seconds; ++k) {
            const float row[] = {10.0f + 0.01f * static_cast<float>(history.appended()), 150.0f};
            history.Append(SampleTime{kStart + history.appended()}, row);
        }
    }
    CTrendHistory history{CTrendHistory::kExerciseSeconds};
};

TEST_F(HistoryWindowTest, ChangingTheGroupKeepsTheCurves) {
    auto dlg = Open();
    ASSERT_EQ(history.seriesCount(), 2);
    for (int i = 0; i < 30; ++i) dlg->OnTimer();
    // Made on an empty history, the curves start at the pens' values, not on the bottom line.
    const QImage fresh = dlg->Picture();
    for (int y = CTrendPlot::kMargin + dlg->plot().height() / 2 + 2; y < fresh.height(); ++y)
        ASSERT_NE(At(fresh, CTrendPlot::kMargin, y), 0xFF0000u) << y;
    EXPECT_EQ(history.size(), 30);
    dlg->SelectGroup(1);
    dlg->SelectGroup(0);
    // Drawn again from the history: pen 1 (red, 50 of 0..100) over the last 30 seconds.
    const CTrendPlot& plot = dlg->plot();
    EXPECT_EQ(plot.x(), 29 * plot.step());
    const QImage image = dlg->Picture();
    const int y = CTrendPlot::kMargin + plot.height() / 2;
    EXPECT_EQ(At(image, CTrendPlot::kMargin + 2, y), 0xFF0000u);
    EXPECT_EQ(At(image, CTrendPlot::kMargin + plot.x() - 1, y), 0xFF0000u);
}

TEST_F(HistoryWindowTest, ZoomPanAndTheTimeAxisOverTwoHours) {
    auto dlg = Open();
    Fill(3 * 3600 + 1); // three hours held
    // The six-minute strips stay the first view.
    EXPECT_EQ(dlg->zoom(), 0);
    EXPECT_EQ(dlg->ShownWindow().span(), dlg->plot().points());
    dlg->SetZoom(2);
    const TrendWindow two = dlg->ShownWindow();
    EXPECT_EQ(two.span(), 7200);
    const ClockTime last = LocalClockTimeAt(two.last);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", last.hour, last.minute, last.second);
    EXPECT_EQ(dlg->timeLabel(0).text().toStdString(), text);
    const ClockTime first = LocalClockTimeAt(two.first);
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", first.hour, first.minute, first.second);
    EXPECT_EQ(dlg->timeLabel(6).text().toStdString(), text);
    // FIC1's curve: 46 at the left edge (2 hours ago), 82 in the middle.
    const QImage image = dlg->Picture();
    const int h = dlg->plot().height();
    const auto yOf = [&](std::int64_t wall) {
        const int row = history.RowNearest(wall);
        return CTrendPlot::kMargin + TrendY(history.ValueAt(kFic1, row), 0, 100, h);
    };
    const int w = image.width() - 2 * CTrendPlot::kMargin;
    // (within a pixel: a column holds ten rows)
    const auto red = [&](int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            if (At(image, x, y + dy) == 0xFF0000u) return true;
        return false;
    };
    EXPECT_TRUE(red(CTrendPlot::kMargin + w / 2, yOf(two.first + 3600)));
    EXPECT_TRUE(red(CTrendPlot::kMargin, yOf(two.first)));
    // Above 100 from three quarters of the width on: clipped.
    for (int y = CTrendPlot::kMargin; y < image.height(); ++y)
        ASSERT_NE(At(image, CTrendPlot::kMargin + w - 1, y), 0xFF0000u) << y;
    // TI1 (yellow) flat at 150 of 0..200.
    EXPECT_EQ(At(image, CTrendPlot::kMargin + w / 3, CTrendPlot::kMargin + h / 4), 0xFFFF00u);

    dlg->Pan(-1); // back an hour
    EXPECT_EQ(dlg->pan(), 3600);
    dlg->Pan(-1); // held at the oldest row: three hours held, two shown
    EXPECT_EQ(dlg->pan(), 3600);
    dlg->OnTimer(); // a new row: the panned stretch stays where it is
    EXPECT_EQ(dlg->pan(), 3601);
    EXPECT_EQ(dlg->ShownWindow().first, two.first - 3600);
    dlg->Pan(0);
    EXPECT_EQ(dlg->pan(), 0);
    // The six minutes panned back: drawn from the history, the axis labels its stretch.
    dlg->SetZoom(0);
    dlg->Pan(-1);
    EXPECT_EQ(dlg->pan(), 180);
    const ClockTime panned = LocalClockTimeAt(dlg->ShownWindow().last);
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", panned.hour, panned.minute, panned.second);
    EXPECT_EQ(dlg->timeLabel(0).text().toStdString(), text);
    dlg->SetZoom(3);
    EXPECT_EQ(dlg->ShownWindow().first, kStart);
}

TEST_F(HistoryWindowTest, TheWheelZoomsAndADragPans) {
    auto dlg = Open();
    Fill(3 * 3600 + 1);
    QWidget& plot = dlg->plotArea();
    const auto wheel = [&](int dy) {
        QWheelEvent e(QPointF(300, 100), plot.mapToGlobal(QPointF(300, 100)), QPoint(),
                      QPoint(0, dy), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&plot, &e);
    };
    wheel(-120); // towards the operator: a longer span
    EXPECT_EQ(dlg->zoom(), 1);
    wheel(-120);
    wheel(-120);
    wheel(-120); // held at the whole run
    EXPECT_EQ(dlg->zoom(), 3);
    wheel(120);
    wheel(120);
    EXPECT_EQ(dlg->zoom(), 1); // 30 minutes
    const auto mouse = [&](QEvent::Type type, int x, Qt::MouseButtons held) {
        const QPointF at(x, 100);
        QMouseEvent e(type, at, plot.mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(&plot, &e);
    };
    // A quarter of the width to the right: 450 seconds further back.
    const int w = plot.width() - 2 * CTrendPlot::kMargin;
    mouse(QEvent::MouseButtonPress, 100, Qt::LeftButton);
    mouse(QEvent::MouseMove, 100 + w / 4, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, 100 + w / 4, Qt::NoButton);
    EXPECT_EQ(dlg->pan(), 450);
    EXPECT_TRUE(dlg->cursor().valid); // the cursor follows the pointer
    // Moving without the button reads, and pans no more.
    mouse(QEvent::MouseMove, 10, Qt::NoButton);
    EXPECT_EQ(dlg->pan(), 450);
    // Back past the newest row: held there.
    mouse(QEvent::MouseButtonPress, 600, Qt::LeftButton);
    mouse(QEvent::MouseMove, 0, Qt::LeftButton);
    EXPECT_EQ(dlg->pan(), 0);
}

TEST_F(HistoryWindowTest, TheCursorReadsEveryPenAndTheTime) {
    auto dlg = Open();
    Fill(600);
    dlg->SetZoom(1); // 30 minutes, of which 10 are held
    const TrendWindow window = dlg->ShownWindow();
    const int plotWidth = dlg->Picture().width() - 2 * CTrendPlot::kMargin;
    const std::int64_t at = kStart + 300;
    const int x =
        CTrendPlot::kMargin +
        static_cast<int>(std::lround(TimeToX(window, plotWidth, static_cast<double>(at))));
    dlg->MoveCursor(x);
    ASSERT_TRUE(dlg->cursor().valid);
    EXPECT_NEAR(static_cast<double>(dlg->cursor().time.wall), static_cast<double>(at), 1.0);
    const int row = dlg->cursor().row;
    EXPECT_EQ(dlg->cursorValue(0).text(), QString::asprintf("%.1f", history.ValueAt(kFic1, row)));
    EXPECT_EQ(history.ValueAt(kTi1, row), 150.0f);
    EXPECT_EQ(dlg->cursorValue(2).text().toStdString(), "150.0");
    EXPECT_TRUE(dlg->cursorValue(1).text().isEmpty()); // "-"
    const ClockTime t = LocalClockTimeAt(dlg->cursor().time.wall);
    EXPECT_EQ(dlg->cursorTime().text(),
              QString::asprintf("%02d:%02d:%02d", t.hour, t.minute, t.second));
    // In the strips' view the newest point is under the strips' x.
    dlg->SetZoom(0);
    dlg->MoveCursor(CTrendPlot::kMargin + dlg->plot().x());
    ASSERT_TRUE(dlg->cursor().valid);
    EXPECT_EQ(dlg->cursor().row, history.size() - 1);
    dlg->MoveCursor(-1);
    EXPECT_FALSE(dlg->cursor().valid);
    EXPECT_TRUE(dlg->cursorTime().text().isEmpty());
}

TEST_F(HistoryWindowTest, TheExportHoldsTheShownStretch) {
    auto dlg = Open();
    Fill(4000);
    dlg->SetZoom(1);
    dlg->Pan(-1);
    const fs::path csv = folder / "trend.csv";
    ASSERT_TRUE(dlg->ExportShown(csv));
    std::ifstream in(csv);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "date,time,simulated_s,FIC1.PV,TI1.PV");
    int rows = 0;
    std::string firstRow;
    while (std::getline(in, line)) {
        if (rows == 0) firstRow = line;
        ++rows;
    }
    EXPECT_EQ(rows, 1801); // both ends of the 30 minutes
    const TrendWindow window = dlg->ShownWindow();
    const int row = history.RowAtOrAfter(window.first);
    std::ostringstream value;
    value << history.ValueAt(kFic1, row);
    EXPECT_NE(firstRow.find("," + value.str() + ",150"), std::string::npos) << firstRow;
    // Without a history there is nothing to export.
    CTrendDlg plain(client, folder / "TREND_DEF.TAB");
    EXPECT_FALSE(plain.ExportShown(csv));
}

TEST_F(WindowTest, TheRegulatorFaceplateShowsItsLastTenMinutes) {
    client.regulators[1].SV = 80;
    CTrendHistory recent(600);
    recent.TrackRegulators(1);
    // Twenty minutes: the first ten at PV 0, the last ten at PV 50 (SV 80, MV 25 %).
    for (int k = 0; k < 1200; ++k) {
        client.regulators[1].PV = k < 600 ? 0.0f : 50.0f;
        client.regulators[1].MV = 0.25f;
        recent.Sample(TablesOf(client), SampleTime{kStart + k});
    }
    ShareRegulatorHistory(client, &recent);
    CRegDlg faceplate(client, 1);
    auto* trend = faceplate.findChild<CRegTrend*>();
    ASSERT_NE(trend, nullptr);
    EXPECT_EQ(trend->geometry(), QRect(0, 560, 150, CRegTrend::kHeight));
    EXPECT_EQ(faceplate.height(), 560 + CRegTrend::kHeight);
    const QImage image = trend->Picture();
    const int inner = CRegTrend::kHeight - 7; // the plot less its margins
    const auto yOf = [&](double fraction) {
        return 3 + TrendY(static_cast<float>(fraction), 0, 1, inner);
    };
    int pv = 0, sv = 0, mv = 0, pvAtZero = 0;
    for (int x = 0; x < image.width(); ++x) {
        pv += At(image, x, yOf(0.5)) == CRegTrend::kPvColour;
        sv += At(image, x, yOf(0.8)) == CRegTrend::kSvColour;
        mv += At(image, x, yOf(0.25)) == CRegTrend::kMvColour;
        pvAtZero += At(image, x, yOf(0.0)) == CRegTrend::kPvColour;
    }
    EXPECT_GT(pv, 100); // across the width
    EXPECT_GT(sv, 100);
    EXPECT_GT(mv, 100);
    EXPECT_LT(pvAtZero, 3); // the older ten minutes are not shown
    ShareRegulatorHistory(client, nullptr);
    EXPECT_EQ(RegulatorHistoryOf(client), nullptr);
}

} // namespace
} // namespace kestro::torq
