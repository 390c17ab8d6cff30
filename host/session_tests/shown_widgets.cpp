#include "host/session_tests/shown_widgets.h"

#include "host/session_tests/x11_probe.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

namespace zq::testing {

QList<QWidget *> shownWidgets(const std::function<bool(QWidget *)> &matches)
{
    QList<QWidget *> found;
    for (QWidget *widget : QApplication::allWidgets())
        if (widget->isVisible() && matches(widget))
            found.append(widget);
    return found;
}

QWidget *shownWidget(const std::function<bool(QWidget *)> &matches)
{
    const QList<QWidget *> found = shownWidgets(matches);
    return found.isEmpty() ? nullptr : found.first();
}

QWidget *shownOfClass(const char *name)
{
    return shownWidget([name](QWidget *w) { return w->inherits(name); });
}

QWidget *shownControl(const QString &text)
{
    return shownWidget([&text](QWidget *w) {
        if (auto *button = qobject_cast<QAbstractButton *>(w); button && button->text() == text)
            return true;
        return w->toolTip() == text;
    });
}

QImage screenImage()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
}

bool clickWidget(QWidget *widget)
{
    if (!widget || !widget->isVisible())
        return false;
    // A check box takes clicks on its box and label only, which sit at its left.
    const QRect box = widget->rect();
    const QPoint local = widget->inherits("QCheckBox") ? QPoint(box.left() + 8, box.center().y()) : box.center();
    clickThere(widget->mapToGlobal(local));
    return true;
}

void clickThere(QPoint at)
{
    pointTo(at);
    QTest::qWait(150);
    press();
    release();
    sync();
}

} // namespace zq::testing
