#pragma once
// Teacher codes beyond the trainee station's fixed set (110, 111, 120, 121, 130, 131, 3000): the
// instructor functions of a whole class. Each is carried out exactly as the trainee station's
// own menu item (the same station message to the engine, the same menu state); a station that
// does not know a code reads and discards what is waiting, so a teacher may send them to any
// station.
//
//   201..208  set fault n (200 + n), as fault item n of the fault menu (sent once until cleared)
//   210       clear all faults
//   221..228  time scale k (220 + k): 1 fastest, 2..8 = 32, 16, 8, 4, 2, 1, 0.5 x real time
//   231..237  save state n (230 + n)
//   241..248  restore state n (240 + n); 248 the automatically saved state
//   250       score and pause (the model freezes)
//   251       continue
//   252       view the score sheet: fetch it from the engine into "mark.txt" (as the menu item;
//             the teacher's 3000 then sends that sheet)
//
// Any other code in 200..299 (200, 209, 211..220, 229, 253, ...) is unknown and discarded.

#include <cstdint>

namespace kestro::teacher_code {

inline constexpr int kFaultBase = 200;
inline constexpr int kClearFaults = 210;
inline constexpr int kTimeScaleBase = 220;
inline constexpr int kSaveStateBase = 230;
inline constexpr int kRestoreStateBase = 240;
inline constexpr int kScoreAndPause = 250;
inline constexpr int kContinue = 251;
inline constexpr int kViewSheet = 252;

inline constexpr int kFaults = 8;        // fault items 1..8
inline constexpr int kTimeScales = 8;    // speed levels 1..8
inline constexpr int kSaveStates = 7;    // state slots 1..7
inline constexpr int kRestoreStates = 8; // 1..7 and the automatic save (8)

enum class Action {
    Unknown,
    SetFault,
    ClearFaults,
    TimeScale,
    SaveState,
    RestoreState,
    ScoreAndPause,
    Continue,
    ViewSheet
};

struct Extension {
    Action action = Action::Unknown;
    int n = 0; // fault item, speed level or state slot; 0 for the others
    bool operator==(const Extension&) const = default;
};

constexpr Extension DecodeExtension(std::int32_t code) {
    const auto in = [code](int base, int count) { return code > base && code <= base + count; };
    if (in(kFaultBase, kFaults)) return {Action::SetFault, code - kFaultBase};
    if (code == kClearFaults) return {Action::ClearFaults, 0};
    if (in(kTimeScaleBase, kTimeScales)) return {Action::TimeScale, code - kTimeScaleBase};
    if (in(kSaveStateBase, kSaveStates)) return {Action::SaveState, code - kSaveStateBase};
    if (in(kRestoreStateBase, kRestoreStates))
        return {Action::RestoreState, code - kRestoreStateBase};
    if (code == kScoreAndPause) return {Action::ScoreAndPause, 0};
    if (code == kContinue) return {Action::Continue, 0};
    if (code == kViewSheet) return {Action::ViewSheet, 0};
    return {};
}

constexpr std::int32_t SetFault(int n) {
    return kFaultBase + n;
}
constexpr std::int32_t TimeScale(int k) {
    return kTimeScaleBase + k;
}
constexpr std::int32_t SaveState(int n) {
    return kSaveStateBase + n;
}
constexpr std::int32_t RestoreState(int n) {
    return kRestoreStateBase + n;
}

} // namespace kestro::teacher_code
