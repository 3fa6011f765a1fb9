#pragma once
// The texts of configuration mode (UTF-8): captions of the editors, their fields and presets,
// the element menu, and every question and message the mode asks or shows.

namespace kestro::torq::config_text {

// Element menu.
inline constexpr const char* kMenuTitle = "组态类型";
inline constexpr const char* kKindNames[6] = {"", "数字", "棒图", "跳转", "变色", "变字"};
inline constexpr const char* kDelete = "删除";

// Editor captions.
inline constexpr const char* kDigitCaption = "组态：数字";
inline constexpr const char* kBarCaption = "组态：棒图";
inline constexpr const char* kJumpCaption = "组态：跳转";
inline constexpr const char* kModifierCaption = "组态：变色";
inline constexpr const char* kBianziCaption = "组态：变字";

// Field labels and presets.
inline constexpr const char* kTag = "表名：";
inline constexpr const char* kType = "类型：";
inline constexpr const char* kDigitTypes[3] = {"当前值", "设定值", "开度"};
inline constexpr const char* kBarShows[2] = {"当前值", "开度"};
inline constexpr const char* kWidth = "总位数：";
inline constexpr const char* kDecimals = "小数位数：";
inline constexpr const char* kColour = "颜色：";
inline constexpr const char* kSmallFont = "小字体";
inline constexpr const char* kUpper = "上限：";
inline constexpr const char* kLower = "下限：";
inline constexpr const char* kMarker = "标记颜色：";
inline constexpr const char* kLiquid = "液位颜色：";
inline constexpr const char* kBlank = "空白颜色：";
inline constexpr const char* kShow = "显示：";
inline constexpr const char* kJumpTo = "跳转至：";
inline constexpr const char* kJumpHint = "（图、表、阀、泵）";
inline constexpr const char* kNonPopup = "非弹出表";
inline constexpr const char* kBase = "底色：";
inline constexpr const char* kInactive = "未激活颜色：";
inline constexpr const char* kActive = "激活颜色：";
inline constexpr const char* kBlink = "闪烁";
inline constexpr const char* kText0 = "值为0时：";
inline constexpr const char* kText1 = "值大于0时：";
inline constexpr const char* kText0Presets[3] = {"关", "无", "M"};
inline constexpr const char* kText1Presets[3] = {"开", "有", "A C"};
inline constexpr const char* kColour0 = "关闭颜色";
inline constexpr const char* kColour1 = "打开颜色";

// The editors' refusals: each asks Yes (leave without storing) or No (back to the editor).
inline constexpr const char* kErrorCaption = "错误";
inline constexpr const char* kDataIncomplete =
    "数据不全，如果现在退出，将不予保存数据。现在是否退出？";
inline constexpr const char* kTooManyDecimals =
    "小数位数超过了总位数！如果现在退出，将不予保存数据。现在是否退出？";
inline constexpr const char* kBarNoTag = "未输入表名，如果现在退出，将不予保存数据。现在是否退出？";
inline constexpr const char* kLowerAboveUpper =
    "下限超过了上限！如果现在退出，将不予保存数据。现在是否退出？";
inline constexpr const char* kJumpNoTarget =
    "未指定要调至至的对象名称，如果现在退出，将不予保存数据。现在是否退出？";
inline constexpr const char* kModifierNoTag =
    "未指定表名，如果现在退出，将不予保存数据。现在是否退出？";
// A name or text the element file cannot hold as written (a word is cut at its first blank).
inline constexpr const char* kBlankInWord =
    "名称或文字中含有空格，保存后读不回来！如果现在退出，将不予保存数据。现在是否退出？";

// Leaving the mode and saving.
inline constexpr const char* kLeaveCaption = "退出组态模式";
inline constexpr const char* kLeaveQuestion = "是否保存修改内容？";
inline constexpr const char* kUnconfigured =
    "发现了未组态的矩形框，已用红色标出。请组态或删除后，再保存！";
// Settled here: what the mode says where it cannot go on (UTF-8 formats, %s a file name).
inline constexpr const char* kTableFull = "一个画面最多有1000个矩形框，不能再添加！";
inline constexpr const char* kNoScreen = "没有可组态的画面！";
inline constexpr const char* kConfigCaption = "组态";
inline constexpr const char* kCannotWrite = "无法写入组态文件 %s，修改内容仍在组态模式中。";
inline constexpr const char* kBadBlocks =
    "组态文件 %s 中有 %d 个元素块不完整，画面不显示它们，保存时也不再写入。";

} // namespace kestro::torq::config_text
