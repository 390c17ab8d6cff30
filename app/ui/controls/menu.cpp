/*
 * Keeps the warning mark as a dynamic property on the action itself, and initStyleOption turns it
 * into red text each time an entry's style option is filled.
 */
#include "app/ui/controls/menu.h"

#include "app/ui/theme.h"

#include <QAction>
#include <QStyleOptionMenuItem>

namespace zq {

namespace {

const char *const kWarning = "zqWarning";

} // namespace

Menu::Menu(QWidget *parent) : QMenu(parent)
{
}

void Menu::markWarning(QAction *action)
{
    action->setProperty(kWarning, true);
}

bool Menu::isWarning(const QAction *action)
{
    return action && action->property(kWarning).toBool();
}

void Menu::initStyleOption(QStyleOptionMenuItem *option, const QAction *action) const
{
    // The base fills the palette first, or it would overwrite the red.
    QMenu::initStyleOption(option, action);
    if (!isWarning(action))
        return;
    const QColor red = theme().danger();
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        option->palette.setColor(role, red);
}

} // namespace zq
