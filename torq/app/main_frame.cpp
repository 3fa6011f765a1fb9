/*
 * Ties the station's document, screens, menus and side windows together in the main window. Menu
 * commands come in through one handler, which serves the frame's own commands and passes the rest
 * to the document; the document answers through callbacks that the constructor sets and the
 * destructor clears. The first download starts the view timer and creates the alarm and trend
 * windows, and from then on each timer tick checks alarms and samples regulators. Menu states are
 * computed afresh from frame and document after each such change, not kept here.
 */
#include "torq/app/main_frame.h"

#include "link/contract/fault_menu.h"
#include "link/contract/window_classes.h"
#include "platform/dialogs.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/qt/qt_presenters.h"
#include "platform/qt/translation.h"
#include "platform/text.h"
#include "torq/alarms/alarm_dlg.h"
#include "torq/config/config_mode.h"
#include "torq/faceplates/faceplates.h"
#include "torq/faceplates/reg_trend.h"
#include "torq/screens/torq_view.h"
#include "torq/trends/trend_dlg.h"

#include <QAction>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace kestro::torq {

namespace {

QString Utf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
QString Gbk(const std::string& text) {
    return Utf8(platform::GbkToUtf8(text));
}

// Entries with an update state of their own (checked or enabled by a mark or a flag).
bool Checkable(int id) {
    return SpeedEntry(id) != 0 || SaveEntry(id) != 0 || RestoreEntry(id) != 0 ||
           FaultEntry(id) != 0 || id == ID_SCORE_AND_PAUSE;
}

} // namespace

// ---------------------------------------------------------------------------------------------

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(platform::Tr(kAboutCaption));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(platform::Tr(kAboutText), this));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

// Qt::Window makes it a window of its own although it has a parent, which still owns and deletes
// it.
CSheetViewer::CSheetViewer(QWidget* parent) : QWidget(parent, Qt::Window) {
    edit_ = new QPlainTextEdit(this);
    edit_->setReadOnly(true);
    edit_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(edit_);
    resize(640, 480);
}

// A failure is also shown as text in the window, so a caller may show the viewer without testing
// the result. The file is read as GBK.
bool CSheetViewer::Load(const std::filesystem::path& file) {
    setWindowTitle(QString::fromStdString(file.filename().string()));
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        edit_->setPlainText(platform::Tr("无法打开文件 %1").arg(QString::fromStdString(file)));
        return false;
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    edit_->setPlainText(Gbk(text));
    return true;
}

QString CSheetViewer::text() const {
    return edit_->toPlainText();
}

// ---------------------------------------------------------------------------------------------

CMainFrame::CMainFrame(CTORQDoc& doc, platform::EventLoop& loop,
                       std::filesystem::path stationFolder, QWidget* parent)
    : QMainWindow(parent), doc_(doc), loop_(loop), folder_(std::move(stationFolder)) {
    setWindowTitle(QString::fromUtf8(kDefaultTitle));
    // The order matters: LoadFaultEntries rewrites the texts of actions that BuildMenus has made,
    // and the tool bar further down connects its buttons to view_, which must exist by then.
    BuildMenus();
    LoadFaultEntries();
    view_ = new CTORQView(doc_.client, folder_, this);
    setCentralWidget(view_);
    connect(view_, &CTORQView::firstScreenShown, this, &CMainFrame::OnFirstScreen);
    BuildToolBar();
    engineGoneLabel_ = new QLabel(platform::Tr(kEngineGoneStatus), this);
    reconnectButton_ = new QPushButton(platform::Tr(kReconnectButton), this);
    reconnectButton_->setAutoDefault(false);
    connect(reconnectButton_, &QPushButton::clicked, this, [this] { doc_.Reconnect(); });
    runStateLabel_ = new QLabel(this);
    statusBar()->addWidget(runStateLabel_);
    statusBar()->addWidget(engineGoneLabel_);
    statusBar()->addPermanentWidget(reconnectButton_);
    engineGoneLabel_->hide();
    reconnectButton_->hide();

    showAbout = [this] {
        CAboutDlg about(this);
        about.exec();
    };
    // Without a display nobody could answer the box, so the answer is yes at once and the run goes
    // on.
    confirm = [this](const QString& text) {
        if (platform::Headless() || QGuiApplication::platformName() == QLatin1String("offscreen"))
            return true;
        return platform::ConfirmDestructive(this, windowTitle(), text);
    };
    // This factory and the next one run at the first download, not here. The parent they are given
    // owns the window.
    makeAlarmWindow = [this](QWidget* parent) -> QWidget* {
        return new CAlarmDlg(doc_.alarms, parent, &doc_.journal);
    };
    makeTrendWindow = [this](QWidget* parent) -> QWidget* {
        auto* trends = new CTrendDlg(doc_.client, platform::ResolvePath(kTrendFile, folder_),
                                     parent, &doc_.trendHistory);
        // The trends take their time from the document, not from the wall clock.
        trends->sampleTime = [this] { return doc_.Now(); };
        if (!trends->file().problems.empty()) {
            std::string text;
            // Joins the problems with line breaks so that one box shows them all.
            for (const std::string& problem : trends->file().problems)
                text += (text.empty() ? "" : "\n") + problem;
            platform::MessageBox(text, "TORQ", platform::Icon::Warning);
        }
        return trends;
    };
    // The alarm check runs on the view's timer, whether the alarm window shows or not.
    view_->onViewTick = [this] {
        // Alarms are stamped with the wall clock, the regulator samples with the document's time.
        // The check comes before the refresh, so an open alarm window shows the rows of this very
        // tick.
        doc_.CheckAlarms(LocalClockTime());
        doc_.SampleRegulators(doc_.Now());
        // The cast gives null before the first download, and also when the factory made another
        // kind of widget; both skip the refresh.
        if (auto* alarms = dynamic_cast<CAlarmDlg*>(alarmWindow_)) alarms->Refresh();
    };
    configMode_ = new CConfigMode(*view_, doc_.client, this);
    onConfigure = [this] { configMode_->Toggle(); };
    UpdateMenuStates(); // its shortcut works before a menu has been opened
    doc_.onDownloaded = [this] { OnDownloaded(); };
    doc_.onRefreshed = [this] { view_->OnRefreshed(); };
    doc_.onShowSheet = [this](const std::filesystem::path& file) { ShowSheet(file); };
    doc_.onEngineGone = [this](bool gone) { OnEngineGone(gone); };
    doc_.onRunState = [this](const link::RunStateRecord& state) { OnRunState(state); };

    ShareRegulatorHistory(doc_.client, &doc_.recentRegulators);
    // Comes last, when the menus, the view and the callbacks are all in place.
    registration_ = platform::RegisterWidgetClass(window_class::kStation, loop_, *this);
}

// The document is only referenced and may live on after the frame. Its callbacks hold this frame's
// pointer, so each one set in the constructor has to be cleared here; a callback added there needs
// its line here too.
CMainFrame::~CMainFrame() {
    doc_.onDownloaded = nullptr;
    doc_.onRefreshed = nullptr;
    doc_.onShowSheet = nullptr;
    doc_.onEngineGone = nullptr;
    doc_.onRunState = nullptr;
    ShareRegulatorHistory(doc_.client, nullptr);
    registration_.reset();
}

void CMainFrame::BuildMenus() {
    for (const MenuNode& top : MainMenu()) {
        // Shown in the stations' language; the fault entries from the fault menu file are the
        // plant's own texts.
        QMenu* menu = menuBar()->addMenu(platform::Tr(top.text));
        popups_.push_back(menu);
        connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateMenuStates);
        for (const MenuNode& item : top.children) {
            if (item.separator()) {
                menu->addSeparator();
                continue;
            }
            // "text\tshortcut": the shortcut becomes the entry's key.
            const std::size_t tab = item.text.find('\t');
            // Without a tab the cut is at npos, which keeps the whole text. "查看成绩单(&E)\tCtrl+E"
            // gives the label "查看成绩单(&E)" and the key Ctrl+E.
            QAction* action = menu->addAction(platform::Tr(item.text.substr(0, tab)));
            if (tab != std::string::npos)
                action->setShortcut(QKeySequence(Utf8(item.text.substr(tab + 1))));
            // Qt flips the mark of a checkable entry by itself when it is triggered;
            // UpdateMenuStates at the end of OnCommand sets it back to the real state.
            action->setCheckable(Checkable(item.id));
            const int id = item.id;
            connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
            // Lets later code reach an entry by its command number, whatever its text has become.
            actions_[id] = action;
        }
    }
    UpdateMenuStates();
}

void CMainFrame::BuildToolBar() {
    QToolBar* bar = addToolBar(platform::Tr("画面"));
    bar->setMovable(false);
    bar->addAction(platform::Tr("首页"), view_, &CTORQView::FirstScreen);
    bar->addAction(platform::Tr("上页"), view_, &CTORQView::PreviousScreen);
    bar->addAction(platform::Tr("下页"), view_, &CTORQView::NextScreen);
}

// Changes only the texts: the first entry of the file goes to command 32812, the second to 32813,
// and their handlers stay. Without a file, or past its last entry, the default texts remain.
void CMainFrame::LoadFaultEntries() {
    const std::optional<FaultMenu> menu = ReadFaultMenu(FaultMenuFile(folder_));
    if (!menu) return;
    for (std::size_t i = 0; i < menu->entries.size() && i < kFaultEntries; ++i)
        if (QAction* entry = action(FaultCommand(static_cast<int>(i) + 1)))
            entry->setText(Gbk(menu->entries[i]));
}

QAction* CMainFrame::action(int id) const {
    const auto it = actions_.find(id);
    return it == actions_.end() ? nullptr : it->second;
}

QMenu* CMainFrame::popup(int index) const {
    return index >= 0 && index < static_cast<int>(popups_.size())
               ? popups_[static_cast<std::size_t>(index)]
               : nullptr;
}

// Answers for the commands the frame handles itself and asks the document about the others. Alarms
// and trends stay disabled until their windows exist, and OnCommand relies on that.
MenuState CMainFrame::StateOf(int id) const {
    switch (id) {
    case ID_ALARMS:
        return {alarmWindow_ != nullptr, false};
    case ID_TRENDS:
        return {trendWindow_ != nullptr, false};
    case ID_CONFIGURE:
        return {static_cast<bool>(onConfigure), false};
    case ID_INSTRUCTIONS:
    case ID_APP_ABOUT:
    case ID_APP_EXIT:
        return {true, false};
    default:
        return doc_.CommandState(id);
    }
}

// Runs when a popup opens, but also after commands and document events: a shortcut works without
// opening a menu, and Qt ignores it while its entry is disabled.
void CMainFrame::UpdateMenuStates() {
    for (const auto& [id, entry] : actions_) {
        const MenuState state = StateOf(id);
        entry->setEnabled(state.enabled);
        if (entry->isCheckable()) entry->setChecked(state.checked);
    }
}

void CMainFrame::OnCommand(int id) {
    // This test also guards the cases below, which use alarmWindow_, trendWindow_ and onConfigure
    // without checking them.
    if (!StateOf(id).enabled) return; // a shortcut of a disabled entry
    switch (id) {
    case ID_ALARMS:
        alarmWindow_->show();
        alarmWindow_->raise();
        break;
    case ID_TRENDS:
        trendWindow_->show();
        trendWindow_->raise();
        break;
    case ID_CONFIGURE:
        onConfigure();
        break;
    case ID_INSTRUCTIONS:
        platform::ShowManual(
            platform::ManualBeside(platform::ResolvePath(kInstructionsFile, folder_)), helpWindow_,
            this, platform::Utf8ToGbk("TORQ"), manualOpeners);
        break;
    case ID_APP_ABOUT:
        if (showAbout) showAbout();
        break;
    case ID_APP_EXIT:
        // Goes through closeEvent, so the question and the shutdown steps are the same as for the
        // window's close button.
        close();
        break;
    case ID_SCORE_AND_QUIT:
        // With no confirm function set, the command runs without a question.
        if (confirm && !confirm(platform::Tr(kConfirmScoreAndQuit))) break;
        doc_.OnCommand(id);
        break;
    default:
        doc_.OnCommand(id);
        break;
    }
    UpdateMenuStates();
}

// Can run more than once. Each download binds the screens again, but the timer is started only the
// first time, guarded by its flag.
void CMainFrame::OnDownloaded() {
    view_->Rebind();
    if (!viewTimerStarted_) {
        view_->StartViewTimer();
        viewTimerStarted_ = true;
    }
    // Made once, hidden; a later download keeps them.
    if (alarmWindow_ == nullptr && makeAlarmWindow) {
        alarmWindow_ = makeAlarmWindow(this);
        if (alarmWindow_ != nullptr) alarmWindow_->hide();
    }
    if (trendWindow_ == nullptr && makeTrendWindow) {
        trendWindow_ = makeTrendWindow(this);
        if (trendWindow_ != nullptr) trendWindow_->hide();
    }
    UpdateMenuStates();
}

// The title from before the break is saved on true and put back on false, so the calls must
// alternate and begin with true: a second true would add the suffix twice and save it with the
// title.
void CMainFrame::OnEngineGone(bool gone) {
    if (gone) {
        titleBeforeGone_ = windowTitle();
        setWindowTitle(titleBeforeGone_ + platform::Tr(kEngineGoneTitle));
    } else {
        setWindowTitle(titleBeforeGone_);
    }
    engineGoneLabel_->setVisible(gone);
    // A dead engine has no run state.
    if (gone) runStateLabel_->clear();
    reconnectButton_->setVisible(gone);
    // The screens open no faceplate; open faceplates grey their controls.
    view_->setEnabled(!gone);
    // Finds the dialogs at any depth below the frame, and runs for both values of gone, so the
    // controls follow the connection when it returns.
    for (QDialog* faceplate : findChildren<QDialog*>()) GreyWhenEngineGone(*faceplate, doc_.client);
    UpdateMenuStates();
}

// The fault names are read back from the menu, because the station's file may have replaced them
// there. An entry without an action leaves its name empty.
void CMainFrame::OnRunState(const link::RunStateRecord& state) {
    std::array<std::string, kFaultEntries> names;
    for (int n = 1; n <= kFaultEntries; ++n)
        if (const QAction* entry = action(FaultCommand(n)))
            names[static_cast<std::size_t>(n - 1)] = entry->text().toStdString();
    runStateLabel_->setText(Utf8(RunStateStatus(state, names)));
    UpdateMenuStates();
}

void CMainFrame::OnFirstScreen(QSize pictureSize) {
    // The client area takes the picture's size, once, and the window is centred; on a display
    // too small for that the window takes what the display offers and the screen is scaled
    // down to it, strip and all.
    const QSize chrome = size() - view_->size();
    QSize wanted = pictureSize + chrome;
    if (const QScreen* screen = this->screen()) {
        const QRect available = screen->availableGeometry();
        // The window's frame: its own once shown, else a usual title bar and borders.
        const QSize border = isVisible() && frameGeometry().size() != size()
                                 ? frameGeometry().size() - size()
                                 : QSize(8, 34);
        const QSize room = available.size() - border;
        // The smaller ratio wins, so the proportions hold, and 1.0 keeps a picture from being
        // enlarged. For a picture of 1000 by 800, chrome of 0 by 100 and room of 1280 by 700, the
        // ratios are 1.28 and 0.75; the view gets 750 by 600 and the window 750 by 700.
        const double scale =
            std::min({1.0, static_cast<double>(room.width() - chrome.width()) / pictureSize.width(),
                      static_cast<double>(room.height() - chrome.height()) / pictureSize.height()});
        // A display smaller than the chrome alone gives a scale of zero or less; the full size is
        // kept then.
        if (scale < 1.0 && scale > 0.0) {
            wanted = QSize(static_cast<int>(pictureSize.width() * scale),
                           static_cast<int>(pictureSize.height() * scale)) +
                     chrome;
        }
        resize(wanted);
        // move() places the outer frame, so the border is added before centring.
        QRect area(QPoint(0, 0), wanted + border);
        area.moveCenter(available.center());
        move(area.topLeft());
    } else {
        resize(wanted);
    }
}

void CMainFrame::ShowSheet(const std::filesystem::path& file) {
    // The platform's own viewer comes first. The built-in one is made only when that fails, and is
    // then reused for later sheets.
    if (platform::OpenTextViewer(file)) return;
    if (sheetViewer_ == nullptr) sheetViewer_ = new CSheetViewer(this);
    sheetViewer_->Load(file);
    sheetViewer_->show();
    sheetViewer_->raise();
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // A person closing the station of a running engine is asked; the trainee station's close
    // command and a station whose engine is gone are not.
    if (!closed_ && !property(platform::kClosedByCommand).toBool() && doc_.client.connected() &&
        confirm && !confirm(platform::Tr(kConfirmClose))) {
        event->ignore();
        return;
    }
    // The shutdown runs once; a later close event is simply accepted. The flag is set first, so a
    // close that comes in during these steps asks nothing and repeats nothing. The timer stops
    // before the document closes, so no tick works on a closed document.
    if (!closed_) {
        closed_ = true;
        view_->StopViewTimer();
        // The exercise's alarm journal stays beside the station.
        if (!doc_.journal.entries().empty()) doc_.journal.WriteCsv(folder_ / kAlarmJournalFile);
        doc_.Close();
        if (onClosed) onClosed();
    }
    event->accept();
}

} // namespace kestro::torq
