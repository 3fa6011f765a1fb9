#pragma once
// The operator station's menu commands, their numbers and the main menu's texts (UTF-8): the one
// place the frame and the document take them from.

#include <string>
#include <vector>

#include "link/contract/commands.h"

namespace kestro::torq {

enum CommandId : int {
    ID_RUN_LOCAL = 32771,       // shown disabled (no handler)
    ID_CONNECT_NETWORK = 32772, // shown disabled (no handler)
    ID_SPEED_1 = 32780,         // time scale entries 1..7: 32780..32786
    ID_SPEED_8 = 32788,         // 0.5 times real time
    ID_SAVE_1 = 32789,          // save-state slots 1..7: 32789..32795
    ID_RESTORE_1 = 32803,       // restore-state slots 1..7: 32803..32809
    ID_RESTORE_AUTO = 32810,    // the automatically stored state (slot 8)
    ID_CLEAR_FAULTS = 32811,
    ID_FAULT_1 = 32812, // fault entries 1..8: 32812..32819
    ID_VIEW_SHEET = 32820,
    ID_SCORE_AND_QUIT = 32821,
    ID_SCORE_AND_PAUSE = 32822,
    ID_RESUME = 32823,
    ID_INSTRUCTIONS = 32824,
    ID_CONFIGURE = 32831,
    ID_ALARMS = 32838,
    ID_TRENDS = 32843,
    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
};

constexpr int kSpeedEntries = command::kSpeedLevels;
constexpr int kSaveSlots = 7;
constexpr int kRestoreSlots = command::kAutoSavedState; // 1..7 and the automatic save

// Entry n (1-based) of a group, or 0 when the command is not in the group.
int SpeedEntry(int id);
int SaveEntry(int id);
int RestoreEntry(int id);
int FaultEntry(int id);
int SpeedCommand(int entry);  // 1..8
int SaveCommand(int slot);    // 1..7
int RestoreCommand(int slot); // 1..8
int FaultCommand(int entry);  // 1..8

// One node of the main menu: a popup (children), a command (id), or a separator (neither).
struct MenuNode {
    std::string text; // UTF-8; a '\t' separates the shortcut ("查看成绩单(&E)\tCtrl+E")
    int id = 0;
    std::vector<MenuNode> children;
    bool separator() const { return id == 0 && children.empty(); }
};

// The main menu, popups in order; the sixth is "事故处理(&E)" with "解除事故" at position 0 and
// the fault entries at positions 1..8.
const std::vector<MenuNode>& MainMenu();
// The menu text of a command (UTF-8), empty when it has none.
std::string CommandText(int id);
// Text of fault entry n before "MAP\FaultMenu.def" is read.
std::string DefaultFaultText(int entry);

// Texts of the application (UTF-8).
inline constexpr const char* kAboutCaption = "关于 TORQ 1.1";
inline constexpr const char* kAboutText = "仿计算机集散控制系统 TORQ 1.1 版";
// The alarm journal the station writes into its folder when it closes.
inline constexpr const char* kAlarmJournalFile = "alarms.csv";
inline constexpr const char* kConnectFailedText = "无法连接到服务器，程序将退出！";
inline constexpr const char* kConnectFailedCaption = "TORQ1.0";
inline constexpr const char* kInstructionsFile = "map\\软件使用说明.chm";
inline constexpr const char* kSheetFile = "mark.txt";
inline constexpr const char* kDefaultTitle = "TORQ";
// The connection to the engine has ended: the title's suffix, the status bar, the box of an
// operation tried afterwards, the reconnect button and its failure.
inline constexpr const char* kEngineGoneTitle = " - 与仿真引擎的连接已断开";
inline constexpr const char* kEngineGoneStatus = "与仿真引擎的连接已断开，操作已停止";
inline constexpr const char* kEngineGoneRefused = "与仿真引擎的连接已断开，操作未执行！";
inline constexpr const char* kReconnectButton = "重新连接";
inline constexpr const char* kReconnectFailed = "无法重新连接到仿真引擎！";
// The questions before score-and-quit and before closing the station while the engine runs.
inline constexpr const char* kConfirmScoreAndQuit = "评分并退出？本次练习将就此结束。";
inline constexpr const char* kConfirmClose = "关闭操作站？";

// The box of an operation or a command tried while the engine is gone (kEngineGoneRefused).
void ReportEngineGone();

} // namespace kestro::torq
