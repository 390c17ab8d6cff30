#pragma once

#include "zq_core/timers.h"

#include <QPointer>
#include <QWidget>

namespace zq {

// The host of the pop-up messages (toasts) of a window: a layer over its parent that lets the
// pointer through and shows one short message at the bottom, which hides by itself. The root view
// makes the app-wide one; code without a view of its own reaches that through appWide().
class Messenger : public QWidget {
    Q_OBJECT
public:
    Messenger(Timers &timers, QWidget *parent);
    ~Messenger() override;

    // Shows `text` for `seconds` (the theme's toast time when none), in place of any message shown.
    void show(const QString &text, double seconds = 0);
    // The message on screen, or empty.
    QString message() const { return _message; }

    // The host nearest to `context`: on it or one of its ancestors; none when there is no place.
    static Messenger *of(const QWidget *context);
    // The app-wide host, while it stands.
    static Messenger *appWide();
    void makeAppWide();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void hideMessage();

    Timers &_timers;
    QString _message;
    Timers::Id _hide = 0;
    static QPointer<Messenger> _appWide;
};

// Shows a short pop-up message at the bottom of the window of `context`; nothing when it has no
// place for messages.
void say(const QWidget *context, const QString &text);

} // namespace zq
