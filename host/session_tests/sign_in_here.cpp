/*
 * Signs a test user in through a short-lived account object whose session store sits on the
 * keychain, then writes the install id to the program's INI settings.
 */
#include "host/session_tests/sign_in_here.h"

#include "zq_api/account_auth.h"
#include "zq_api/account_session.h"
#include "zq_core/clock.h"
#include "zq_core/secure_store.h"
#include "zq_core/timers.h"
#include "zq_testing/local_backend.h"
#include "zq_testing/run_task.h"

#include <QSettings>

namespace zq::testing {

bool signInHere(const LocalBackend &backend, const QString &baseUrl, const TestUser &user, const QString &installId)
{
    return signInHere(baseUrl, backend.publishableKey(), user, installId);
}

bool signInHere(const QString &baseUrl, const QString &publishableKey, const TestUser &user, const QString &installId)
{
    SystemClock clock;
    QtTimers timers;
    const BackendConfig config = BackendConfig::at(baseUrl, publishableKey);
    KeychainStore keychain;
    SecureSessionStore sessions(keychain);
    AccountAuth auth(config, sessions, clock, timers);
    // The account alone: no sync starts that could outlive this function.
    bool signedIn = false;
    // Any std::exception from the sign-in becomes a false result; the install id is still written
    // below.
    try {
        runTask(auth.signIn(user.email, user.password));
        signedIn = true;
    } catch (const std::exception &) {
    }
    QSettings prefs(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/VimboZorli/vimbozorli.conf"), QSettings::IniFormat);
    prefs.setValue(QStringLiteral("zq.installId"), installId);
    // Writes the file out now, so that a process started after the return reads the new id.
    prefs.sync();
    return signedIn;
}

} // namespace zq::testing
