#pragma once
// The engine's command kinds and their arguments. A command travels as MSG_COMMAND (index = kind,
// value = argument) to the engine's server, or is written by a tool straight into the command
// file (link/contract/command_file.h); the run loop carries it out on its next tick.

#include <cstdint>

namespace kestro::command {

enum Kind : std::int16_t {
    kSpeed = 1,        // argument: speed level, kSpeedFastest..kSpeedHalfRealTime
    kBoardPeriod = 2,  // argument: steps between two board value writes, 1..16
    kSaveState = 3,    // argument: state file 1..16 (the stations offer 1..7)
    kRestoreState = 4, // argument: state file 1..16; kAutoSavedState the automatic save
    kFault = 5,        // argument: kClearFaults, or fault number 2..64 (FaultNumber)
    kScoring = 6,      // argument: kEndEngine .. kShowSheet
};

// Speed levels: 1 as fast as the machine allows, 2..8 = 32, 16, 8, 4, 2, 1 and 0.5 times real
// time.
constexpr int kSpeedFastest = 1;
constexpr int kSpeedRealTime = 7;
constexpr int kSpeedHalfRealTime = 8;
constexpr int kSpeedLevels = 8;

// Board periods and state files are clamped into 1..these.
constexpr int kMaxBoardPeriod = 16;
constexpr int kStateFiles = 16;
// State slot of the automatic state save.
constexpr int kAutoSavedState = 8;

// Fault argument 1 restores the normal state; fault menu entry n (1..8) is fault n + 1.
constexpr int kClearFaults = 1;
constexpr int kMaxFault = 64;
constexpr int FaultNumber(int menuEntry) {
    return menuEntry + 1;
}

// A scoring argument below 1 counts as kEndEngine; one above kMaxScoringArgument is ignored.
constexpr int kMaxScoringArgument = 16;
// Scoring arguments.
constexpr int kEndEngine = 1;     // final scoring, the engine ends
constexpr int kScoreAndPause = 2; // score, freeze the model; enables the score sheet request
constexpr int kResume = 3;        // the model runs again
constexpr int kShowSheet = 4;     // the engine shows its score sheet (once it has scored)

} // namespace kestro::command
