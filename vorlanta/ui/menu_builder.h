#pragma once
// Turns the station's menu trees into Qt menus. Commands are passed on from the event loop's
// next turn, so a menu may be rebuilt by the command it sent.

#include <QMenu>
#include <QMenuBar>
#include <functional>

#include "vorlanta/menus.h"

namespace kestro::vorlanta::ui {

using CommandSink = std::function<void(int id)>;

// Adds the items of `tree` to `menu` (pop-ups become sub-menus owned by `menu`).
void FillMenu(QMenu* menu, const MenuItem& tree, const CommandSink& sink);
// Replaces the bar's pop-ups with the top-level pop-ups of `tree`.
void FillMenuBar(QMenuBar* bar, const MenuItem& tree, const CommandSink& sink);
// The action of command `id` below `widget`, nullptr when none (tests).
QAction* FindAction(QWidget* widget, int id);

} // namespace kestro::vorlanta::ui
