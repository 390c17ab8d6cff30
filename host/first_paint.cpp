/*
 * Times program start-up: a filter on the application object sees each event before its receiver
 * does, picks the first paint of a widget inside the window, then prints the time and ends the
 * event loop.
 */
#include "host/first_paint.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <time.h>

namespace zq {

namespace {

// Watches paints of the window's content; the report runs after the paint has completed.
class FirstPaint final : public QObject {
public:
    explicit FirstPaint(QWidget &window) : QObject(&window), _window(window) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (_done || event->type() != QEvent::Paint)
            return false;
        auto *widget = qobject_cast<QWidget *>(watched);
        // The window's own paint does not count, nor do paints in other top-level windows.
        if (!widget || widget == &_window || widget->window() != &_window)
            return false;
        _done = true;
        // The filter runs before the widget paints; the zero timer fires once control is back in
        // the event loop.
        QTimer::singleShot(0, this, [] {
            timespec now{};
            clock_gettime(CLOCK_REALTIME, &now);
            std::printf("first-paint %lld\n", static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000);
            std::fflush(stdout);
            QCoreApplication::exit(0);
        });
        return false;
    }

private:
    QWidget &_window;
    bool _done = false;
};

} // namespace

void reportFirstPaint(QWidget &window)
{
    QCoreApplication::instance()->installEventFilter(new FirstPaint(window));
}

} // namespace zq
