#include "host/session_tests/first_open.h"

#include "host/session_tests/private_desktop.h"
#include "host/session_tests/shown_widgets.h"

#include <QTest>
#include <QWidget>

#include <cstdio>
#include <functional>

namespace zq::testing {

namespace {

bool step(const char *what, bool done)
{
    if (!done)
        std::fprintf(stderr, "The first opening stopped at: %s\n", what);
    return done;
}

bool shownEnabled(const QString &text)
{
    QWidget *control = shownControl(text);
    return control && control->isEnabled();
}

// Clicks the control until what it does has happened: a window the window manager is still placing
// may take a first click elsewhere, and a person clicks again.
bool clickUntil(const QString &text, const std::function<bool()> &done)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!clickWidget(shownControl(text)))
            return false;
        if (QTest::qWaitFor(done, 4000))
            return true;
    }
    // Something of the desktop's own (a companion walking by) may lie over the control: the click
    // is then handed to the control itself.
    QWidget *control = shownControl(text);
    if (!control)
        return false;
    const QPoint at = control->inherits("QCheckBox") ? QPoint(8, control->height() / 2) : control->rect().center();
    std::fprintf(stderr, "Clicks on \"%s\" did not reach it through the X server; clicking it directly.\n", qPrintable(text));
    QTest::mouseClick(control, Qt::LeftButton, {}, at);
    return QTest::qWaitFor(done, 4000);
}

} // namespace

bool openFromTrayPastTheFirstPrompts(WatcherThread &tray)
{
    if (!step("the tray icon", QTest::qWaitFor([&] { return !tray.items().isEmpty(); }, 20000)))
        return false;
    const QString item = tray.items().first();
    const QString open = QStringLiteral("Open Vimbo Zorli");
    if (!step("the tray menu", QTest::qWaitFor([&] { return trayMenuLabels(item).contains(open); }, 20000)) ||
        !step("opening from the tray", chooseTrayMenuItem(item, open)))
        return false;
    return pastTheFirstPrompts();
}

bool pastTheFirstPrompts()
{
    // The recovery key, the first time on this computer.
    const QString saved = QStringLiteral("I saved my recovery key");
    const QString done = QStringLiteral("Done");
    if (!step("the recovery key", QTest::qWaitFor([&] { return shownControl(saved) != nullptr; }, 20000)) ||
        !step("ticking the key saved", clickUntil(saved, [&] { return shownEnabled(done); })) ||
        !step("the gate closing", clickUntil(done, [&] { return shownControl(done) == nullptr; })))
        return false;

    // The name friends see: kept.
    const QString save = QStringLiteral("Save");
    return step("the name prompt", QTest::qWaitFor([&] { return shownControl(save) != nullptr; }, 20000)) &&
           step("the name prompt closing", clickUntil(save, [&] { return shownControl(save) == nullptr; }));
}

} // namespace zq::testing
