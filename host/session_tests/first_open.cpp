#include "host/session_tests/first_open.h"

#include "host/session_tests/private_desktop.h"
#include "host/session_tests/shown_widgets.h"

#include <QTest>
#include <QWidget>

#include <cstdio>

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

    // The recovery key, the first time on this computer.
    const QString saved = QStringLiteral("I saved my recovery key");
    const QString done = QStringLiteral("Done");
    if (!step("the recovery key", QTest::qWaitFor([&] { return shownControl(saved) != nullptr; }, 20000)) ||
        !step("ticking the key saved", clickWidget(shownControl(saved))) ||
        !step("Done enabled", QTest::qWaitFor([&] { return shownEnabled(done); }, 3000)) ||
        !step("Done", clickWidget(shownControl(done))) ||
        !step("the gate closing", QTest::qWaitFor([&] { return shownControl(done) == nullptr; }, 5000)))
        return false;

    // The name friends see: kept.
    const QString save = QStringLiteral("Save");
    return step("the name prompt", QTest::qWaitFor([&] { return shownControl(save) != nullptr; }, 20000)) &&
           step("Save", clickWidget(shownControl(save))) &&
           step("the name prompt closing", QTest::qWaitFor([&] { return shownControl(save) == nullptr; }, 20000));
}

} // namespace zq::testing
