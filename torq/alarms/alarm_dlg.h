#pragma once
// CAlarmDlg: the alarm window "过程报警". It shows the document's alarm list (newest row first)
// in the columns 序号 50, 标记 50, 日期 80, 时间 80, 表号 120, 说明 120, 数值 80, 单位 80, 状态 80,
// with full-row selection and grid lines; the mark column shows image 0 (LL, HH) or 1 (LO, HI),
// blinking while unacknowledged. The acknowledge button acknowledges the selected rows, or every
// row when none is selected; the second button empties the value column.

#include <QDialog>
#include <QIcon>

#include "torq/alarms/alarm_list.h"

class QTableWidget;
class QToolButton;

namespace kestro::torq {

class CAlarmDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAlarmDlg(CAlarmList& alarms, QWidget* parent = nullptr);

    // Shows the list as it stands (after every check).
    void Refresh();
    // The buttons' actions (also for tests).
    void AcknowledgeSelection();
    void ClearValues();

    QTableWidget& table() const { return *table_; }

private:
    CAlarmList& alarms_;
    QTableWidget* table_ = nullptr;
    QToolButton* acknowledge_ = nullptr;
    QToolButton* clearValues_ = nullptr;
    QIcon marks_[2];
};

} // namespace kestro::torq
