/*
 * Sits as an event filter on the application object, so events reach eventFilter() before the
 * widgets they are meant for. Focus policies are set when a widget is polished; wheel and key
 * events are judged as they arrive. Returning true ends an event here, false lets it go on.
 */
#include "app/ui/keyboard_manners.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>

namespace zq {

namespace {

// A scroll bar is a QAbstractSlider too; without the exception it would refuse the wheel until
// focused.
bool wheelOnlyWhenFocused(const QObject *widget)
{
    return (qobject_cast<const QAbstractSlider *>(widget) && !qobject_cast<const QScrollBar *>(widget)) ||
           qobject_cast<const QComboBox *>(widget);
}

} // namespace

KeyboardManners::KeyboardManners(QObject *parent) : QObject(parent)
{
    qApp->installEventFilter(this);
    // Widgets made before this one.
    for (QWidget *widget : QApplication::allWidgets()) {
        // A widget that is already polished may get no further Polish event, so a made-up one goes
        // straight to eventFilter().
        QEvent polish(QEvent::Polish);
        eventFilter(widget, &polish);
    }
}

KeyboardManners::~KeyboardManners()
{
    qApp->removeEventFilter(this);
}

bool KeyboardManners::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Polish:
        if (auto *scroll = qobject_cast<QScrollArea *>(watched))
            scroll->setFocusPolicy(Qt::NoFocus);
        else if (wheelOnlyWhenFocused(watched))
            static_cast<QWidget *>(watched)->setFocusPolicy(Qt::StrongFocus);
        break;
    case QEvent::Wheel:
        // Ignored, the wheel goes on to the widgets around: the page scrolls.
        if (wheelOnlyWhenFocused(watched) && !static_cast<QWidget *>(watched)->hasFocus()) {
            event->ignore();
            return true;
        }
        break;
    case QEvent::KeyPress: {
        auto *button = qobject_cast<QAbstractButton *>(watched);
        const auto *key = static_cast<QKeyEvent *>(event);
        // Keypad Enter carries KeypadModifier, so that one is masked out. Repeats of a held key do
        // not click again from here.
        if (button && !key->isAutoRepeat() && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
            (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            // A disabled button still swallows the key. The slots run by click() may delete the
            // button, so nothing touches it afterwards.
            if (button->isEnabled())
                button->click();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return false;
}

} // namespace zq
