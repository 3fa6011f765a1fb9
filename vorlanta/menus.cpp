/*
 * Builds both menus as trees of plain items from a MenuState and the exercise list, and translates
 * teacher codes into the same command numbers. Nothing is kept between calls: after a change of
 * state the caller builds the tree anew. Small helpers make items, pop-ups and separators, and
 * FindItem searches a finished tree. Texts leave here as UTF-8, so exercise names and fault texts,
 * which are held as GBK, are converted on the way.
 */
#include "vorlanta/menus.h"

#include "link/contract/teacher_codes.h"
#include "platform/text.h"

namespace kestro::vorlanta {

namespace {

MenuItem Item(int id, std::string text, bool enabled = true, bool checked = false) {
    MenuItem item;
    item.id = id;
    item.text = std::move(text);
    item.enabled = enabled;
    item.checked = checked;
    return item;
}

// The id stays 0, which marks the entry as one that carries no command.
MenuItem Popup(std::string text, std::vector<MenuItem> items) {
    MenuItem popup;
    popup.text = std::move(text);
    popup.items = std::move(items);
    return popup;
}

// A default item has id 0, no text and no items, which is just what separator() tests for.
MenuItem Separator() {
    return MenuItem{};
}

std::vector<MenuItem> ExerciseItems(const MenuState& state,
                                    const std::vector<Exercise>& exercises) {
    std::vector<MenuItem> items;
    // The command number carries the list position: the third exercise has k = 2 and so 2003. With
    // running at -1 no item is checked.
    for (std::size_t k = 0; k < exercises.size(); ++k)
        items.push_back(Item(kCmdExercise0 + static_cast<int>(k),
                             platform::GbkToUtf8(exercises[k].name), true,
                             state.running == static_cast<int>(k)));
    return items;
}

} // namespace

MenuItem TrayMenu(const MenuState& state, const std::vector<Exercise>& exercises) {
    return Popup("", {Item(kCmdInfoWindow, "显示信息提示窗"),
                      Popup("运行仿真软件", ExerciseItems(state, exercises)),
                      Item(kCmdStop, "停止仿真软件"), Separator(), Item(kCmdExit, "退出")});
}

MenuItem MainMenu(const MenuState& state, const std::vector<Exercise>& exercises) {
    static const char* const kScales[kTimeScales] = {"最快速度(&1)", "32倍实时(&2)", "16倍实时(&3)",
                                                     "8倍实时(&4)",  "4倍实时(&5)",  "2倍实时(&6)",
                                                     "实时(&7)",     "0.5倍实时(&8)"};
    std::vector<MenuItem> scales;
    // Scales count from 1 but the texts from 0: n = 8 takes kScales[7] and gets command 32779.
    for (int n = 1; n <= kTimeScales; ++n)
        scales.push_back(Item(kCmdTimeScale1 + n - 1, kScales[n - 1], true, state.timeScale == n));

    std::vector<MenuItem> save;
    std::vector<MenuItem> restore;
    // "状态n" and, for a slot that holds a state, when it was saved.
    const auto slotText = [&](const std::string& text, int n) {
        const std::string& saved = state.stateSaved[static_cast<std::size_t>(n - 1)];
        return saved.empty() ? text : text + "  (" + saved + ")";
    };
    // As long as the slots are unknown every restore item stays enabled; once they are known, an
    // empty time greys the item.
    const auto holds = [&](int n) {
        return !state.stateSlotsKnown || !state.stateSaved[static_cast<std::size_t>(n - 1)].empty();
    };
    for (int n = 1; n <= kSavedStates; ++n) {
        save.push_back(Item(kCmdSaveState1 + n - 1, slotText("状态" + std::to_string(n), n)));
        restore.push_back(
            Item(kCmdRestoreState1 + n - 1, slotText("状态" + std::to_string(n), n), holds(n)));
    }
    // The automatic state appears only here; the loop above offers slots 1 to 7 for saving.
    restore.push_back(Item(kCmdRestoreAuto, slotText("自动存储状态(8)", command::kAutoSavedState),
                           holds(command::kAutoSavedState)));

    std::vector<MenuItem> faults{Item(kCmdClearFaults, "解除事故(R)", state.clearFaultsEnabled),
                                 Separator()};
    for (int n = 1; n <= kFaultEntries; ++n)
        faults.push_back(Item(FaultCommand(n), platform::GbkToUtf8(state.faultTexts[n - 1]), true,
                              state.faultChecked[n - 1]));

    std::vector<MenuItem> program{Popup("运行(R)", ExerciseItems(state, exercises)),
                                  Item(kCmdStop, "停止(C)")};
    if (state.exitInMainMenu) {
        program.push_back(Separator());
        program.push_back(Item(kCmdExit, "退出"));
    }
    // Indexes follow MenuState: 0 view, 1 score and end, 2 score and pause, 3 continue.
    const auto& on = state.scoringEnabled;
    return Popup(
        "", {Popup("仿真软件(D)", std::move(program)),
             Popup("显示(D)",
                   {Item(kCmdInfoWindow, "显示信息提示窗"), Item(kCmdShowStation, "TORQ窗口(V)"),
                    Item(kCmdShowFieldView, "Vistrel窗口(F)")}),
             Popup("时标设定(&V)", std::move(scales)), Popup("状态记忆(S)", std::move(save)),
             Popup("状态恢复(R)", std::move(restore)), Popup("事故训练(E)", std::move(faults)),
             Popup("智能评分(M)",
                   // The sheet can be asked for while the exercise runs, so that keyboard
                   // navigation starts on it, never on "评分并终止仿真" (an engine that has not
                   // scored yet does not answer).
                   {Item(kCmdViewSheet, "查看成绩单(E)", on[0] || (state.running >= 0 && on[1])),
                    Item(kCmdScoreAndEnd, "评分并终止仿真(Q)", on[1]),
                    Item(kCmdScoreAndPause, "评分并暂停仿真(P)", on[2], state.pauseChecked),
                    Item(kCmdContinue, "继续运行仿真(R)", on[3])}),
             Popup("帮助(H)", {Item(kCmdManual, "软件使用说明(C)", state.manualEnabled),
                               Item(kCmdAbout, "关于(A)")})});
}

// Searches depth first and returns a pointer into the given tree, so it is valid only as long as
// that tree. The test for 0 keeps a search for 0 from hitting a pop-up or separator.
const MenuItem* FindItem(const MenuItem& menu, int id) {
    if (id != 0 && menu.id == id) return &menu;
    for (const MenuItem& item : menu.items)
        if (const MenuItem* found = FindItem(item, id)) return found;
    return nullptr;
}

// The numbers n count from 1, hence the - 1: time scale 3 gives 32772 + 2 = 32774. Restoring state
// 8 gives 32796 + 7 = 32803, which is kCmdRestoreAuto, so the automatic state needs no case of its
// own.
int MenuCommandOfTeacherCode(std::int32_t code) {
    using teacher_code::Action;
    const teacher_code::Extension e = teacher_code::DecodeExtension(code);
    switch (e.action) {
    case Action::SetFault:
        return FaultCommand(e.n);
    case Action::ClearFaults:
        return kCmdClearFaults;
    case Action::TimeScale:
        return kCmdTimeScale1 + e.n - 1;
    case Action::SaveState:
        return kCmdSaveState1 + e.n - 1;
    case Action::RestoreState:
        return kCmdRestoreState1 + e.n - 1;
    case Action::ScoreAndPause:
        return kCmdScoreAndPause;
    case Action::Continue:
        return kCmdContinue;
    case Action::ViewSheet:
        return kCmdViewSheet;
    case Action::Unknown:
        break;
    }
    return 0;
}

} // namespace kestro::vorlanta
