#pragma once
// CAlarmDlg: the alarm window "过程报警". It shows the document's alarm list (newest row first)
// in the columns 序号 50, 标记 50, 日期 80, 时间 80, 表号 120, 说明 120, 数值 80, 单位 80, 状态 80,
// with full-row selection and grid lines; the mark column shows image 0 (LL, HH) or 1 (LO, HI),
// blinking while unacknowledged. The acknowledge button acknowledges the selected rows, or every
// row when none is selected; the second button empties the value column.
// With a journal, a second tab lists every alarm event of the exercise with the alarm figures
// (alarms per 10 minutes, floods, the longest-standing alarm, those never acknowledged) and
// exports it as CSV.

#include <QDialog>
#include <QIcon>

#include "torq/alarms/alarm_journal.h"
#include "torq/alarms/alarm_list.h"

class QLabel;
class QTableWidget;
class QTabWidget;
class QToolButton;

namespace kestro::torq {

class CAlarmDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAlarmDlg(CAlarmList& alarms, QWidget* parent = nullptr,
                       const CAlarmJournal* journal = nullptr);

    // Shows the list as it stands (after every check).
    void Refresh();
    // The buttons' actions (also for tests).
    void AcknowledgeSelection();
    void ClearValues();

    QTableWidget& table() const { return *table_; }
    // The journal's tab (nullptr without a journal).
    QTableWidget* journalTable() const { return journalTable_; }
    QLabel* figures() const { return figures_; }
    // Writes the journal as CSV; false when it cannot be written.
    bool ExportJournal(const std::filesystem::path& file) const;

private:
    void RefreshJournal();

    CAlarmList& alarms_;
    const CAlarmJournal* journal_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QTableWidget* journalTable_ = nullptr;
    QLabel* figures_ = nullptr;
    QTableWidget* table_ = nullptr;
    QToolButton* acknowledge_ = nullptr;
    QToolButton* clearValues_ = nullptr;
    QIcon marks_[2];
};

} // namespace kestro::torq
