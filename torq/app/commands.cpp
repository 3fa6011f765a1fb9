/*
 * Translates between command numbers and 1-based group entries, and builds the main menu tree from
 * the same numbers, so that menu and handlers agree. The tree is built once, on first use, and
 * lookups by command walk it. Its texts are the built-in ones; a caller that shows other texts
 * keeps them itself.
 */
#include "torq/app/commands.h"

#include "platform/message_box.h"
#include "platform/text.h"

namespace kestro::torq {

namespace {

// The 1-based place of id in a run of count numbers: 32791 in the seven from 32789 is 3, and 32796
// is just past the run and gives 0.
int InRange(int id, int first, int count) {
    return id >= first && id < first + count ? id - first + 1 : 0;
}

MenuNode Item(const char* text, int id) {
    return MenuNode{text, id, {}};
}
MenuNode Separator() {
    return MenuNode{};
}

std::vector<MenuNode> BuildMenu() {
    static const char* const kSpeedTexts[kSpeedEntries] = {
        "最快速度(&1)", "32倍实时(&2)", "16倍实时(&3)", "8倍实时(&4)",
        "4倍实时(&5)",  "2倍实时(&6)",  "实时(&7)",     "0.5倍实时(&8)"};
    MenuNode file{"文件(&F)", 0, {}};
    file.children = {Item("运行本机模型(&S)\tCtrl+S", ID_RUN_LOCAL),
                     Item("连接网络模型(&N)...\tCtrl+N", ID_CONNECT_NETWORK), Separator(),
                     Item("退出(&X)\tCtrl+X", ID_APP_EXIT)};
    MenuNode speed{"运行速度(&V)", 0, {}};
    for (int n = 1; n <= kSpeedEntries; ++n)
        speed.children.push_back(Item(kSpeedTexts[n - 1], SpeedCommand(n)));
    MenuNode save{"记忆状态(&S)", 0, {}};
    // The temporary string lives until the end of the statement, and the node copies its text, so
    // c_str() is good for long enough here.
    for (int n = 1; n <= kSaveSlots; ++n)
        save.children.push_back(Item(("状态" + std::to_string(n)).c_str(), SaveCommand(n)));
    MenuNode restore{"恢复状态(&R)", 0, {}};
    // Stops one short of kRestoreSlots, because the last slot is the automatic save with a text
    // and a command of its own.
    for (int n = 1; n < kRestoreSlots; ++n)
        restore.children.push_back(Item(("状态" + std::to_string(n)).c_str(), RestoreCommand(n)));
    restore.children.push_back(Item("自动存储状态", ID_RESTORE_AUTO));
    MenuNode scoring{"评分(&M)", 0, {}};
    scoring.children = {Item("查看成绩单(&E)\tCtrl+E", ID_VIEW_SHEET),
                        Item("评分并终止程序(&Q)", ID_SCORE_AND_QUIT),
                        Item("评分并暂停程序(&P)", ID_SCORE_AND_PAUSE),
                        Item("继续运行程序(&R)", ID_RESUME)};
    MenuNode faults{"事故处理(&E)", 0, {}};
    // Takes position 0, which makes fault entry n stand at position n.
    faults.children.push_back(Item("解除事故", ID_CLEAR_FAULTS));
    for (int n = 1; n <= 8; ++n)
        faults.children.push_back(Item(DefaultFaultText(n).c_str(), FaultCommand(n)));
    MenuNode windows{"画面(&W)", 0, {}};
    windows.children = {Item("过程报警(&A)\tCtrl+A", ID_ALARMS),
                        Item("趋势画面(&T)\tCtrl+T", ID_TRENDS), Separator(),
                        Item("组态(&C)\tCtrl+C", ID_CONFIGURE)};
    MenuNode help{"帮助(&H)", 0, {}};
    help.children = {Item("软件使用说明(&C)", ID_INSTRUCTIONS), Separator(),
                     Item("关于(&A)...", ID_APP_ABOUT)};
    return {file, speed, save, restore, scoring, faults, windows, help};
}

const MenuNode* Find(const std::vector<MenuNode>& nodes, int id) {
    for (const MenuNode& node : nodes) {
        // Popups and separators carry id 0, so a search for 0 must find nothing instead of the
        // first popup.
        if (node.id == id && id != 0) return &node;
        if (const MenuNode* found = Find(node.children, id)) return found;
    }
    return nullptr;
}

} // namespace

int SpeedEntry(int id) {
    // Entry 8 does not follow the run: entry 7 is 32786 and entry 8 is 32788, so 32787 belongs to
    // no entry.
    if (id == ID_SPEED_8) return 8;
    return InRange(id, ID_SPEED_1, 7);
}
int SaveEntry(int id) {
    return InRange(id, ID_SAVE_1, kSaveSlots);
}
int RestoreEntry(int id) {
    if (id == ID_RESTORE_AUTO) return 8;
    return InRange(id, ID_RESTORE_1, 7);
}
int FaultEntry(int id) {
    return InRange(id, ID_FAULT_1, 8);
}
int SpeedCommand(int entry) {
    return entry == 8 ? ID_SPEED_8 : ID_SPEED_1 + entry - 1;
}
// The inverse of SaveEntry, without a range check: the caller keeps slot within 1..7, or the
// number falls outside the group.
int SaveCommand(int slot) {
    return ID_SAVE_1 + slot - 1;
}
int RestoreCommand(int slot) {
    return slot == 8 ? ID_RESTORE_AUTO : ID_RESTORE_1 + slot - 1;
}
int FaultCommand(int entry) {
    return ID_FAULT_1 + entry - 1;
}

const std::vector<MenuNode>& MainMenu() {
    // Never changed after it is built, so the node pointers from Find stay valid.
    static const std::vector<MenuNode> menu = BuildMenu();
    return menu;
}

std::string CommandText(int id) {
    const MenuNode* node = Find(MainMenu(), id);
    return node != nullptr ? node->text : std::string();
}

std::string DefaultFaultText(int entry) {
    return "事故" + std::to_string(entry);
}

void ReportEngineGone() {
    // The texts are kept in UTF-8 and converted to GBK for the message box.
    platform::MessageBox(platform::Utf8ToGbk(kEngineGoneRefused), platform::Utf8ToGbk("TORQ"),
                         platform::Icon::Warning);
}

} // namespace kestro::torq
