// The keychain as the app uses it, through a Secret Service of its own: this program starts a
// private dbus-daemon and gnome-keyring-daemon, with a home folder of its own, before anything in
// it touches the bus. The session then lives in the keyring only.

#include "app/state/app_state.h"
#include "host/session_tests/private_desktop.h"
#include "zq_api/account_auth.h"
#include "zq_api/account_session.h"
#include "zq_api/relay_client.h"
#include "zq_core/catalogue.h"
#include "zq_core/clock.h"
#include "zq_core/secure_store.h"
#include "zq_core/timers.h"
#include "zq_testing/local_backend.h"
#include "zq_testing/run_task.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>


namespace zq {
namespace {

using namespace zq::testing;

// Points at the PrivateHome in main's frame, set before any test runs. filesHolding searches the
// folder it names.
testing::PrivateHome *home = nullptr;

// One start of the app: AppState and what it is built on, made afresh against the given backend.
// Two of these in turn act as a restart, because the second finds only what the backend, the
// keyring and the home folder kept. The order of the members matters: sessions is built from
// keychain, and auth from config, sessions, clock and timers, so these must stay above their
// users.
struct Device {
    explicit Device(LocalBackend &backend)
        : config(BackendConfig::at(backend.baseUrl(), backend.publishableKey())), sessions(keychain),
          auth(config, sessions, clock, timers)
    {
        // The factory holds `this` and reads config, clock and timers whenever it is called, so
        // the Device must outlive every use of it.
        auto factory = [this](TokenProvider tokens) {
            return std::make_shared<RelayClient>(config, clock, timers, QStringLiteral("Test PC"),
                                                 QStringLiteral("00112233445566778899aabbccddeeff"), std::move(tokens));
        };
        state = std::make_unique<AppState>(auth, Catalogue::loadDefault(), factory, clock, timers);
    }
    // The body of a destructor runs before the members go, so dispose() still finds auth, clock
    // and timers alive.
    ~Device() { state->dispose(); }

    SystemClock clock;
    QtTimers timers;
    BackendConfig config;
    KeychainStore keychain;
    SecureSessionStore sessions;
    AccountAuth auth;
    std::unique_ptr<AppState> state;
};

// Every file under the home folder that holds `secret`.
QStringList filesHolding(const QByteArray &secret)
{
    QStringList found;
    // Without the Hidden flag the search would pass over dot files and dot folders, where programs
    // often keep their settings.
    QDirIterator files(home->path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(secret))
            found.append(file.fileName());
    }
    return found;
}

TEST(Keychain, ItemsAreWrittenReadAndRemovedInTheSecretService)
{
    KeychainStore keychain;
    // The check mark is outside ASCII, so the value must survive its encoding both ways.
    runTask(keychain.write(QStringLiteral("vimbozorli.test"), QStringLiteral("s3cret value ✓")));
    EXPECT_EQ(runTask(keychain.read(QStringLiteral("vimbozorli.test"))), std::optional<QString>(QStringLiteral("s3cret value ✓")));
    runTask(keychain.remove(QStringLiteral("vimbozorli.test")));
    EXPECT_EQ(runTask(keychain.read(QStringLiteral("vimbozorli.test"))), std::nullopt);
}

TEST(Keychain, AStoredSessionIsRestoredByTheNextStartAndNoFileHoldsTheRefreshToken)
{
    LocalBackend backend;
    const TestUser user = backend.createRegisteredUser(QStringLiteral("Ada"));
    QString refresh;
    {
        // The block ends the first Device before the search and before the second start.
        Device device(backend);
        runTask(device.state->start());
        ASSERT_EQ(device.state->phase(), Phase::signedOut);
        ASSERT_TRUE(runTask(device.state->signIn(user.email, user.password)));
        ASSERT_TRUE(device.auth.session().has_value());
        refresh = device.auth.session()->refreshToken;
        runTask(device.state->goOffline());
    }
    // An empty string is contained in every file, so the search below needs a real token.
    ASSERT_FALSE(refresh.isEmpty());
    EXPECT_TRUE(filesHolding(refresh.toUtf8()).isEmpty()) << filesHolding(refresh.toUtf8()).join(u' ').toStdString();

    Device next(backend);
    // Nobody signs in here, so Phase::ready has to come from the stored session.
    runTask(next.state->start());
    EXPECT_EQ(next.state->phase(), Phase::ready);
    ASSERT_TRUE(next.auth.session().has_value());
    EXPECT_EQ(next.auth.session()->userId, user.id);
    runTask(next.state->goOffline());
    EXPECT_TRUE(filesHolding(next.auth.session()->refreshToken.toUtf8()).isEmpty());
}

} // namespace
} // namespace zq

int main(int argc, char **argv)
{
    zq::testing::PrivateHome home;
    zq::home = &home;
    // Declared after home so that the daemons inherit the private HOME, and are stopped before
    // that folder is deleted.
    zq::testing::PrivateDesktop services;
    if (!services.start(false, true))
        return 1;
    // Qt picks its platform when QApplication is constructed, and no X server was started, so this
    // must come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("VimboZorliTests"));
    QCoreApplication::setApplicationName(QStringLiteral("vimbozorli-tests"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
