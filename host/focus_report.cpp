#include "host/focus_report.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QWindow>

#include <cstdio>

namespace zq {

namespace {

// Prints "key K" each time a window has a key let go: the press came before, so the program has
// acted on it by then. The tests wait for it rather than for a time.
class KeyEcho final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyRelease && qobject_cast<QWindow *>(watched)) {
            std::printf("key %d\n", static_cast<QKeyEvent *>(event)->key());
            std::fflush(stdout);
        }
        return false;
    }
};

} // namespace

FocusReport::FocusReport(QObject *parent) : QObject(parent)
{
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { _follow(now); });
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [](QWindow *window) {
        std::printf("window %s\n", window ? "active" : "none");
    });
    qApp->installEventFilter(new KeyEcho(this));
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
