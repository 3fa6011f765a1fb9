/*
 * Shows the alarm list in a table and, when given a journal, its events and figures on a second
 * tab with CSV export. Refresh copies the list's rows into the cells, finds the earlier selection
 * again by element and then brings the journal tab up to date. The constructor ends with it, and
 * both button actions change the list first and then call it. The list and the journal are
 * borrowed, so both must outlive the dialog. Text from the records is GBK and goes through Show on
 * its way to Qt.
 */
#include "torq/alarms/alarm_dlg.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <set>

#include "platform/qt/translation.h"
#include "platform/text.h"
#include "torq/screens/screen_binding.h"

namespace kestro::torq {

namespace {

// Widths, titles, the Column values and the texts array in Refresh share one order; moving a
// column means changing all four.
constexpr int kColumnWidths[9] = {50, 50, 80, 80, 120, 120, 80, 80, 80};
constexpr const char* kColumnTitles[9] = {"序号", "标记", "日期", "时间", "表号",
                                          "说明", "数值", "单位", "状态"};
enum Column { kNumber, kMark, kDate, kTime, kTag, kText, kValue, kUnit, kState };

// The 14 x 20 mark images: a red bell shape for low-low and high-high, an amber one for low
// and high.
QIcon MarkImage(QColor colour) {
    QPixmap pixmap(14, 20);
    // A new QPixmap has undefined pixels, so it is cleared before painting.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(colour);
    // The body ends at y = 15.5 where the ellipse below begins, and that ends at 19, inside the
    // 20-pixel height. The half-pixel edges let the 1-pixel pen fill whole pixels.
    p.drawRoundedRect(QRectF(1.5, 2.5, 11, 13), 4, 4);
    p.drawEllipse(QRectF(5, 15.5, 4, 3.5));
    return QIcon(pixmap);
}

// Button pictures: a tick (acknowledge) and an eraser stroke (empty the values).
QIcon ButtonPicture(bool tick) {
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    if (tick) {
        p.setPen(QPen(QColor(0, 128, 0), 3));
        p.drawPolyline(QPolygonF({QPointF(4, 13), QPointF(10, 19), QPointF(20, 5)}));
    } else {
        p.setPen(QPen(QColor(64, 64, 160), 2));
        p.drawRect(QRectF(4, 6, 16, 12));
        p.drawLine(QPointF(7, 12), QPointF(17, 12));
    }
    return QIcon(pixmap);
}

QString Show(const std::string& gbk) {
    return QString::fromStdString(platform::GbkToUtf8(gbk));
}

} // namespace

CAlarmDlg::CAlarmDlg(CAlarmList& alarms, QWidget* parent, const CAlarmJournal* journal)
    : QDialog(parent), alarms_(alarms), journal_(journal) {
    setWindowTitle(platform::Tr("过程报警"));
    marks_[0] = MarkImage(QColor(220, 0, 0));
    marks_[1] = MarkImage(QColor(255, 176, 0));

    // Starts without rows; Refresh makes rows and cells as they are needed.
    table_ = new QTableWidget(0, 9, this);
    QStringList titles;
    for (const char* title : kColumnTitles) titles << platform::Tr(title);
    table_->setHorizontalHeaderLabels(titles);
    for (int c = 0; c < 9; ++c) table_->setColumnWidth(c, kColumnWidths[c]);
    table_->verticalHeader()->hide();
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several rows can be picked with Ctrl or Shift, so one click of the acknowledge button can
    // cover them together.
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setShowGrid(true);
    table_->setIconSize(QSize(14, 20));

    acknowledge_ = new QToolButton(this);
    acknowledge_->setIcon(ButtonPicture(true));
    acknowledge_->setIconSize(QSize(24, 24));
    acknowledge_->setToolTip(platform::Tr("确认报警"));
    clearValues_ = new QToolButton(this);
    clearValues_->setIcon(ButtonPicture(false));
    clearValues_->setIconSize(QSize(24, 24));
    clearValues_->setToolTip(platform::Tr("清除数值"));
    connect(acknowledge_, &QToolButton::clicked, this, &CAlarmDlg::AcknowledgeSelection);
    connect(clearValues_, &QToolButton::clicked, this, &CAlarmDlg::ClearValues);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(acknowledge_);
    buttons->addWidget(clearValues_);
    buttons->addStretch();
    auto* listPage = new QWidget(this);
    auto* listLayout = new QVBoxLayout(listPage);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->addWidget(table_);
    listLayout->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    // Without a journal the list page goes straight into the dialog, and tabs_, journalTable_ and
    // figures_ stay null; RefreshJournal tests for this.
    if (journal_ == nullptr) {
        layout->addWidget(listPage);
    } else {
        tabs_ = new QTabWidget(this);
        tabs_->addTab(listPage, platform::Tr("报警列表"));
        auto* journalPage = new QWidget(this);
        auto* journalLayout = new QVBoxLayout(journalPage);
        journalTable_ = new QTableWidget(0, 8, journalPage);
        journalTable_->setHorizontalHeaderLabels({platform::Tr("日期"), platform::Tr("时间"),
                                                  platform::Tr("仿真时间"), platform::Tr("事件"),
                                                  platform::Tr("表号"), platform::Tr("说明"),
                                                  platform::Tr("状态"), platform::Tr("数值")});
        journalTable_->verticalHeader()->hide();
        journalTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
        figures_ = new QLabel(journalPage);
        auto* exportButton = new QPushButton(platform::Tr("导出CSV..."), journalPage);
        connect(exportButton, &QPushButton::clicked, this, [this] {
            const QString file = QFileDialog::getSaveFileName(this, platform::Tr("导出报警日志"),
                                                              QStringLiteral("alarms.csv"),
                                                              QStringLiteral("CSV (*.csv)"));
            // An empty name means that the file dialog was cancelled.
            if (!file.isEmpty()) ExportJournal(file.toStdString());
        });
        auto* bottom = new QHBoxLayout;
        bottom->addWidget(figures_, 1);
        bottom->addWidget(exportButton);
        journalLayout->addWidget(journalTable_);
        journalLayout->addLayout(bottom);
        tabs_->addTab(journalPage, platform::Tr("报警日志"));
        layout->addWidget(tabs_);
    }
    // The widths add up to 740, so the dialog opens 780 wide and follows any change in
    // kColumnWidths.
    int width = 0;
    for (int w : kColumnWidths) width += w;
    resize(width + 40, 360);
    // Comes last because it fills widgets that must all exist by now.
    Refresh();
}

void CAlarmDlg::Refresh() {
    const std::vector<AlarmRow>& rows = alarms_.rows();
    // The selection follows the rows' elements, not their positions (new rows come on top).
    std::set<std::pair<int, int>> selected;
    // The cells still hold the keys stored by the previous Refresh, so they are read before any
    // cell is overwritten.
    for (const QModelIndex& index : table_->selectionModel()->selectedRows()) {
        QTableWidgetItem* item = table_->item(index.row(), kNumber);
        if (item)
            selected.insert(
                {item->data(Qt::UserRole).toInt(), item->data(Qt::UserRole + 1).toInt()});
    }
    // Rows that remain keep their items, which are reused below; surplus rows are deleted with
    // theirs.
    table_->setRowCount(static_cast<int>(rows.size()));
    // Qt keeps a selection by position. If row 0 was selected and a new alarm comes on top, that
    // element is now in row 1: clearing first and selecting by key moves the highlight to row 1
    // and leaves the newcomer unselected.
    table_->clearSelection();
    for (int k = 0; k < static_cast<int>(rows.size()); ++k) {
        const AlarmRow& row = rows[static_cast<std::size_t>(k)];
        // In kColumnTitles order; the mark column has no text because it shows an icon.
        const QString texts[9] = {Show(row.number),   QString(),
                                  Show(row.date),     Show(row.time),
                                  Show(row.tag),      Show(row.description),
                                  Show(row.value),    Show(ShownUnit(row.unit)),
                                  Show(row.stateText)};
        for (int c = 0; c < 9; ++c) {
            QTableWidgetItem* item = table_->item(k, c);
            if (item == nullptr) {
                item = new QTableWidgetItem;
                // The table takes ownership of the item, so nothing here deletes it.
                table_->setItem(k, c, item);
            }
            item->setText(texts[c]);
        }
        QTableWidgetItem* number = table_->item(k, kNumber);
        // The pair of kind and element number is the row's key for the next Refresh. User roles
        // are not displayed.
        number->setData(Qt::UserRole, static_cast<int>(row.kind));
        number->setData(Qt::UserRole + 1, row.element);
        // The empty icon wipes the mark in the dark phase of the blink; leaving the cell alone
        // would keep the old picture.
        table_->item(k, kMark)->setIcon(alarms_.MarkShown(k) ? marks_[row.markImage()] : QIcon());
        // The Select flag adds to the selection, so several rows can be restored one after
        // another; Rows widens it to all columns.
        if (selected.count({static_cast<int>(row.kind), row.element}) != 0)
            table_->selectionModel()->select(table_->model()->index(k, 0),
                                             QItemSelectionModel::Select |
                                                 QItemSelectionModel::Rows);
    }
    RefreshJournal();
}

// Rewrites every row from the whole journal, so the work grows with the number of events recorded.
void CAlarmDlg::RefreshJournal() {
    if (journal_ == nullptr || journalTable_ == nullptr) return;
    // Indexed by the numeric value of the event kind, so the order must follow the enumerators and
    // a new kind needs a text here.
    static const char* const kEvents[] = {"报警", "确认", "恢复"};
    const std::vector<JournalEntry>& entries = journal_->entries();
    journalTable_->setRowCount(static_cast<int>(entries.size()));
    for (int k = 0; k < static_cast<int>(entries.size()); ++k) {
        const JournalEntry& e = entries[static_cast<std::size_t>(k)];
        const QString texts[8] = {
            QString::asprintf("%04d-%02d-%02d", e.when.year, e.when.month, e.when.day),
            QString::asprintf("%02d:%02d:%02d", e.when.hour, e.when.minute, e.when.second),
            QString::fromStdString(SimulatedClockText(e.simulated)),
            platform::Tr(kEvents[static_cast<int>(e.kind)]),
            Show(e.tag),
            Show(e.description),
            Show(e.state),
            Show(e.value)};
        for (int c = 0; c < 8; ++c) {
            QTableWidgetItem* item = journalTable_->item(k, c);
            if (item == nullptr) {
                item = new QTableWidgetItem;
                journalTable_->setItem(k, c, item);
            }
            item->setText(texts[c]);
        }
    }
    // Computed anew each time because standing alarms count up to the present: the figures change
    // even when no event was added.
    const AlarmFigures f = journal_->Figures(EpochSecond(LocalClockTime()));
    // The translated text is a printf format. A translation must keep the same conversions in the
    // same order, %d, %.1f, %d, %d, %d, since the arguments are read by position. The byte array
    // is a named variable so that constData stays valid during the call.
    const QByteArray figures =
        (platform::Tr("报警 %d 次；每10分钟平均 %.1f、最多 %d；报警泛滥 %d 次；") +
         platform::Tr("未确认 %d 次"))
            .toUtf8();
    figures_->setText(QString::asprintf(figures.constData(), f.raised, f.averagePer10Minutes,
                                        f.peakPer10Minutes, f.floods, f.neverAcknowledged) +
                      (f.longestTag.empty() ? QString()
                                            : platform::Tr("；持续最久 %1 (%2 秒)")
                                                  .arg(Show(f.longestTag))
                                                  .arg(f.longestSeconds)));
}

bool CAlarmDlg::ExportJournal(const std::filesystem::path& file) const {
    // Without a journal the result is false and no file is touched.
    return journal_ != nullptr && journal_->WriteCsv(file);
}

void CAlarmDlg::AcknowledgeSelection() {
    std::vector<int> positions;
    for (const QModelIndex& index : table_->selectionModel()->selectedRows())
        positions.push_back(index.row());
    // Table row k shows rows()[k] as of the last Refresh, so these positions fit only while the
    // list has not changed since. With nothing selected the vector is empty, and what that means
    // is left to the list.
    alarms_.Acknowledge(positions, LocalClockTime());
    Refresh();
}

void CAlarmDlg::ClearValues() {
    alarms_.ClearValues();
    Refresh();
}

} // namespace kestro::torq
