#pragma once
// The trainee station's two menus as data: the tray pop-up (menu 140) and the main window's
// menu bar (menu 129), with command numbers, texts (UTF-8) and enabled/checked states. The
// windows draw them; the station's logic only changes MenuState.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "link/contract/commands.h"
#include "link/contract/fault_menu.h"
#include "vorlanta/tray_ini.h"

namespace kestro::vorlanta {

// Command numbers.
enum MenuCommand : int {
    kCmdTimeScale1 = 32772, // ... 32779: time scale 1..8
    kCmdSaveState1 = 32780, // ... 32786: save state 1..7
    kCmdInfoWindow = 32794,
    kCmdRestoreState1 = 32796, // ... 32802: restore state 1..7
    kCmdRestoreAuto = 32803,   // restore the automatically saved state (8)
    kCmdClearFaults = 32804,
    kCmdFault1 = 32805, // faults 2..8 are 32836 ... 32842
    kCmdViewSheet = 32806,
    kCmdScoreAndEnd = 32807,
    kCmdScoreAndPause = 32808,
    kCmdContinue = 32809,
    kCmdStop = 32810,
    kCmdManual = 32813,
    kCmdAbout = 32814,
    kCmdExit = 32829,
    kCmdShowStation = 32830,
    kCmdShowFieldView = 32831,
    kCmdExercise0 = 2001, // exercise k is 2001 + k
};

// Command number of fault item n (1..8).
constexpr int FaultCommand(int n) {
    return n == 1 ? kCmdFault1 : 32836 + (n - 2);
}
// Fault item (1..8) of a command number, 0 when it is none.
constexpr int FaultOfCommand(int id) {
    if (id == kCmdFault1) return 1;
    if (id >= 32836 && id <= 32842) return id - 32836 + 2;
    return 0;
}

inline constexpr int kTimeScales = command::kSpeedLevels;
inline constexpr int kSavedStates = 7;
inline constexpr const char* kNoFaultText = "--";

// What the menus show besides their fixed texts.
struct MenuState {
    int running = -1;  // exercise whose item is checked, -1 for none
    int timeScale = 8; // checked time-scale item 1..8; the engine picks 8 after its start-up
    std::array<std::string, kFaultEntries> faultTexts{kNoFaultText, kNoFaultText, kNoFaultText,
                                                      kNoFaultText, kNoFaultText, kNoFaultText,
                                                      kNoFaultText, kNoFaultText}; // GBK
    std::array<bool, kFaultEntries> faultChecked{};
    bool clearFaultsEnabled = true;
    // Scoring pop-up: view, score and end, score and pause, continue.
    std::array<bool, 4> scoringEnabled{};
    bool pauseChecked = false;
    bool manualEnabled = true;
    // The main window is the station's only face (no notification area): its first pop-up
    // carries "退出" too.
    bool exitInMainMenu = false;
    // When state slot 1..8 (8 the automatic save) was saved (UTF-8, local time); empty: the
    // slot holds no state (its restore item is greyed).
    std::array<std::string, command::kAutoSavedState> stateSaved{};
    // False when the state files could not be found (the data index): nothing is greyed.
    bool stateSlotsKnown = false;
};

struct MenuItem {
    int id = 0;       // 0 for a pop-up or a separator
    std::string text; // UTF-8; empty for a separator
    bool enabled = true;
    bool checked = false;
    std::vector<MenuItem> items; // a pop-up's items
    bool separator() const { return id == 0 && text.empty() && items.empty(); }
};

// The tray pop-up: information window, "运行仿真软件" with the exercises, stop, exit.
MenuItem TrayMenu(const MenuState& state, const std::vector<Exercise>& exercises);
// The main window's menu bar: its items are the eight top-level pop-ups in order.
MenuItem MainMenu(const MenuState& state, const std::vector<Exercise>& exercises);

// The item with command `id` in the tree, nullptr when none.
const MenuItem* FindItem(const MenuItem& menu, int id);

// The menu command that an extension teacher code (link/contract/teacher_codes.h) carries out,
// 0 when the code is not one of them.
int MenuCommandOfTeacherCode(std::int32_t code);

} // namespace kestro::vorlanta
