// Ending the program as a desktop session and a keyboard user do: SIGTERM and SIGINT end it within
// a few seconds whatever the backend does, after telling the relay it went offline when the
// backend is there; Ctrl+Q ends it the way the tray's Quit does.

#include "host/session_tests/private_desktop.h"
#include "host/session_tests/running_program.h"
#include "host/session_tests/sign_in_here.h"
#include "host/session_tests/x11_keys.h"
#include "host/session_tests/x11_probe.h"
#include "zq_core/clock.h"
#include "zq_testing/local_backend.h"
#include "zq_testing/relay_proxy.h"

#include <QApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

namespace zq {
namespace {

using namespace zq::testing;

const QString kInstall = QStringLiteral("00112233445566778899aabbccddeeff");
// The program gives itself 2.5 s to end; the test waits longer so a loaded machine's slow teardown
// does not fail it, and still catches a program that never ends (it used to run on for 40 s and more).
constexpr int kEndMs = 10000;

bool waitFor(const std::function<bool()> &done, int ms = 30000)
{
    return QTest::qWaitFor(done, ms);
}

bool wasAsked(const RelayProxy &proxy, const char *path)
{
    return std::any_of(proxy.requests().cbegin(), proxy.requests().cend(),
                       [path](const RelayProxy::Request &r) { return r.path.startsWith(QLatin1String(path)); });
}

// Signed in and settled: it synced once and its tray offers to open it.
bool settled(WatcherThread &watcher, const std::function<bool()> &synced)
{
    return waitFor([&] {
        return synced() && !watcher.items().isEmpty() &&
               trayMenuLabels(watcher.items().last()).contains(QStringLiteral("Open Vimbo Zorli"));
    });
}

TEST(QuitSession, TerminationSignalsGoOfflineFirstThenEndTheProgram)
{
    LocalBackend backend;
    SystemClock clock;
    RelayProxy proxy(backend, clock);
    const TestUser ada = backend.createRegisteredUser(QStringLiteral("Ada"));
    ASSERT_TRUE(signInHere(backend, proxy.baseUrl(), ada, kInstall));
    WatcherThread watcher;
    for (const int number : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(number);
        // This program's own sync, not the one before it's: the signal must find it signed in.
        const qsizetype earlier = proxy.requests().size();
        RunningProgram program(proxy.baseUrl());
        ASSERT_TRUE(program.started());
        ASSERT_TRUE(settled(watcher, [&] {
            const auto requests = proxy.requests();
            return std::any_of(requests.cbegin() + std::min(earlier, requests.size()), requests.cend(),
                               [](const RelayProxy::Request &r) { return r.path.startsWith(QLatin1String("v2/sync")); });
        }));
        const auto offline = [&] {
            return std::count_if(proxy.requests().cbegin(), proxy.requests().cend(),
                                 [](const RelayProxy::Request &r) { return r.path.startsWith(QLatin1String("v2/offline")); });
        };
        const auto before = offline();
        program.signal(number);
        EXPECT_TRUE(program.endsWithin(kEndMs));
        EXPECT_TRUE(program.exitedCleanly());
        // The proxy hears the request on this loop, which may not have turned since the program ended.
        EXPECT_TRUE(waitFor([&] { return offline() >= before + 1; }, 5000));
        EXPECT_EQ(offline(), before + 1);
    }
}

// A backend that is gone, or one that takes the connection and never answers: the program still
// ends within its time.
TEST(QuitSession, TerminationEndsTheProgramWhenTheBackendDoesNotAnswer)
{
    for (const bool silent : {false, true}) {
        SCOPED_TRACE(silent ? "silent" : "stopped");
        LocalBackend backend;
        const TestUser ada = backend.createRegisteredUser(QStringLiteral("Ada"));
        ASSERT_TRUE(signInHere(backend, backend.baseUrl(), ada, kInstall));
        WatcherThread watcher;
        RunningProgram program(backend.baseUrl());
        ASSERT_TRUE(program.started());
        ASSERT_TRUE(settled(watcher, [] { return true; }));
        backend.stop();
        QTcpServer listener;
        QList<QTcpSocket *> held;
        if (silent) {
            ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, backend.port()));
            QObject::connect(&listener, &QTcpServer::newConnection, [&] {
                while (QTcpSocket *socket = listener.nextPendingConnection())
                    held.append(socket); // read nothing, answer nothing
            });
        }
        program.signal(SIGTERM);
        EXPECT_TRUE(program.endsWithin(kEndMs));
    }
}

// Ctrl+Q in the app's window ends the program, offline first, as the tray's Quit does.
TEST(QuitSession, CtrlQQuitsThroughTheQuitPath)
{
    LocalBackend backend;
    SystemClock clock;
    RelayProxy proxy(backend, clock);
    const TestUser ada = backend.createRegisteredUser(QStringLiteral("Ada"));
    ASSERT_TRUE(signInHere(backend, proxy.baseUrl(), ada, kInstall));
    WatcherThread watcher;
    RunningProgram program(proxy.baseUrl());
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(settled(watcher, [&] { return wasAsked(proxy, "v2/sync"); }));
    ASSERT_TRUE(chooseTrayMenuItem(watcher.items().last(), QStringLiteral("Open Vimbo Zorli")));
    // The window that opened has the keyboard.
    ASSERT_TRUE(waitFor([] {
        xcb_get_input_focus_reply_t *focus = xcb_get_input_focus_reply(connection(), xcb_get_input_focus(connection()), nullptr);
        const bool ours = focus && programWindow() != XCB_NONE && focus->focus == programWindow();
        free(focus);
        return ours;
    }));
    QTest::qWait(500); // the panel's first paint settles
    typeKey(keysym::q, {keysym::control});
    EXPECT_TRUE(program.endsWithin(10000));
    EXPECT_TRUE(program.exitedCleanly());
    EXPECT_TRUE(wasAsked(proxy, "v2/offline"));
}

} // namespace
} // namespace zq

int main(int argc, char **argv)
{
    zq::testing::DesktopSetup setup;
    setup.keyring = true;
    return zq::testing::runSessionTests(argc, argv, "vimbozorli-quit-tests", setup);
}
