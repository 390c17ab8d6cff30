#pragma once

// The host program's parts around the app, in the test's own process, and what a person does with
// the app through the X server: find a shown control, click it, type.

#include "host/host_channels.h"
#include "host/main_window.h"
#include "platform/app_host.h"
#include "platform/platform_services.h"
#include "zq_core/clock.h"
#include "zq_core/timers.h"

#include <QImage>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>

#include <functional>

namespace zq {

class VimboZorliApp;

namespace testing {

// The shown widgets that match, in creation order; the first of them, or none.
QList<QWidget *> shownWidgets(const std::function<bool(QWidget *)> &matches);
QWidget *shownWidget(const std::function<bool(QWidget *)> &matches);
QWidget *shownOfClass(const char *name);
// A shown control by what a person reads on it or in its tooltip.
QWidget *shownControl(const QString &text);
// A shown text field's line by its label.
QWidget *shownField(const QString &label);

// The whole screen as the X server shows it.
QImage screenNow();
// The share of `area` (screen points) whose pixels on the screen match what `widget` paints of
// itself there, within a small difference per channel; pixels the widget leaves see-through count
// only when `opaqueOnly` is false.
double shownAsPainted(QWidget *widget, const QRect &area, bool opaqueOnly = true);

// A person's click in the middle of a shown widget (a check box: on its box), through the X server.
bool click(QWidget *widget);
// Keys typed on the keyboard, to whatever has the keyboard; true once xdotool has sent them all.
bool type(const QString &text);
// One key or chord by its X name ("Return", "ctrl+a").
bool key(const QString &name);

// The host program's window, platform services and channels, as its main builds them, with the
// app started in them; the app ends with this object.
struct HostedApp {
    HostedApp();
    ~HostedApp();

    // The root view once it stands.
    VimboZorliApp *root() const;
    QString logFile() const;

    SystemClock clock;
    QtTimers timers;
    QTemporaryDir autostart;
    MainWindow window;
    PlatformRegistry services;
    MessengerPair messengers;
    HostChannels channels;
};

} // namespace testing
} // namespace zq
