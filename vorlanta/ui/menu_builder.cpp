#include "vorlanta/ui/menu_builder.h"

#include <QAction>
#include <QTimer>

#include "platform/qt/translation.h"

namespace kestro::vorlanta::ui {

namespace {

// Shown in the stations' language; exercise names and fault texts are the files' own. A state
// slot's text carries the time its state was saved ("状态2  (10:32:05)").
QString Shown(const std::string& text) {
    const std::size_t at = text.find("  (");
    if (at != std::string::npos && at > 0)
        return platform::Tr(text.substr(0, at)) + QString::fromStdString(text.substr(at));
    return platform::Tr(text);
}

void AddItem(QMenu* menu, const MenuItem& item, const CommandSink& sink) {
    if (item.separator()) {
        menu->addSeparator();
        return;
    }
    if (!item.items.empty() || item.id == 0) {
        QMenu* sub = menu->addMenu(Shown(item.text));
        sub->setEnabled(item.enabled);
        FillMenu(sub, item, sink);
        return;
    }
    QAction* action = menu->addAction(Shown(item.text));
    action->setData(item.id);
    action->setEnabled(item.enabled);
    action->setCheckable(item.checked);
    action->setChecked(item.checked);
    const int id = item.id;
    QObject::connect(action, &QAction::triggered, menu,
                     [sink, id] { QTimer::singleShot(0, [sink, id] { sink(id); }); });
}

} // namespace

void FillMenu(QMenu* menu, const MenuItem& tree, const CommandSink& sink) {
    for (const MenuItem& item : tree.items) AddItem(menu, item, sink);
}

void FillMenuBar(QMenuBar* bar, const MenuItem& tree, const CommandSink& sink) {
    for (QAction* old : bar->actions()) {
        bar->removeAction(old);
        // Unparented at once so that nothing finds them; deleted once the event loop is back
        // (the menu may be the one whose command is running).
        if (QMenu* menu = old->menu()) {
            menu->setParent(nullptr);
            menu->deleteLater();
        }
    }
    for (const MenuItem& popup : tree.items) {
        QMenu* menu = new QMenu(Shown(popup.text), bar);
        FillMenu(menu, popup, sink);
        bar->addMenu(menu);
    }
}

QAction* FindAction(QWidget* widget, int id) {
    for (QAction* action : widget->findChildren<QAction*>())
        if (action->data().isValid() && action->data().toInt() == id) return action;
    return nullptr;
}

} // namespace kestro::vorlanta::ui
