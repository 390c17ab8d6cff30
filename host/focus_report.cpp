#include "host/focus_report.h"

#include <QApplication>
#include <QEvent>

#include <cstdio>

namespace zq {

FocusReport::FocusReport(QObject *parent) : QObject(parent)
{
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { _follow(now); });
}

void FocusReport::_follow(QWidget *now)
{
    for (const QPointer<QWidget> &widget : std::as_const(_watched))
        if (widget)
            widget->removeEventFilter(this);
    _watched.clear();
    _focus = now;
    if (!now)
        return;
    // Layouts move a control after it took the focus: its ancestors' moves count too.
    for (QWidget *widget = now; widget; widget = widget->parentWidget()) {
        widget->installEventFilter(this);
        _watched.append(widget);
    }
    _print();
}

bool FocusReport::eventFilter(QObject *, QEvent *event)
{
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
        _print();
    return false;
}

void FocusReport::_print() const
{
    if (!_focus)
        return;
    const qreal ratio = _focus->devicePixelRatioF();
    const QPoint at = _focus->mapToGlobal(QPoint(0, 0));
    std::printf("focus %d %d %d %d %s\n", int(at.x() * ratio), int(at.y() * ratio), int(_focus->width() * ratio),
                int(_focus->height() * ratio), _focus->accessibleName().toUtf8().constData());
    std::fflush(stdout);
}

} // namespace zq
