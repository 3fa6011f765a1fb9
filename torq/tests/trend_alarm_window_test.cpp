// The trend and alarm windows drawn offscreen over a station client's tables.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QTableWidget>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "link/station_client.h"
#include "platform/event_loop.h"
#include "torq/alarms/alarm_dlg.h"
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

} // namespace
} // namespace kestro::torq
