/*
 * An event filter on the application object sees each widget's Polish event and gives scroll bars
 * and combo boxes the theme's style sheet, unless they or an ancestor already carry one.
 */
#include "app/ui/control_look.h"

#include "app/ui/theme.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QScrollBar>

namespace zq {

void ControlLook::install()
{
    static ControlLook *look = [] {
        auto *made = new ControlLook(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(made);
        return made;
    }();
    Q_UNUSED(look);
}

bool ControlLook::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Polish || !watched->isWidgetType())
        return false;
    auto *bar = qobject_cast<QScrollBar *>(watched);
    auto *combo = bar ? nullptr : qobject_cast<QComboBox *>(watched);
    if (!bar && !combo)
        return false;
    QWidget *widget = static_cast<QWidget *>(watched);
    // A sheet set by this filter counts too, so a later Polish event stops here.
    if (!widget->styleSheet().isEmpty())
        return false;
    QString inset;
    for (QWidget *above = widget->parentWidget(); above; above = above->parentWidget()) {
        // A tree that styles its own controls keeps its look.
        if (!above->styleSheet().isEmpty())
            return false;
        // The nearest ancestor's inset wins, but the walk goes on to the top because a style sheet
        // further up still cancels everything.
        if (inset.isEmpty())
            inset = above->property("zqScrollInset").toString();
    }
    QString sheet = bar ? theme().scrollBarStyleSheet() : theme().comboBoxStyleSheet();
    if (bar && !inset.isEmpty()) {
        const QStringList sides = inset.split(u' ');
        // "12 8" gives "margin: 12px 2px 8px 0".
        sheet += QStringLiteral("QScrollBar:vertical { margin: %1px 2px %2px 0; }").arg(sides.value(0), sides.value(1));
    }
    widget->setStyleSheet(sheet);
    return false;
}

} // namespace zq
