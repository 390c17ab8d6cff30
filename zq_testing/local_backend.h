#pragma once

// zq::testing::LocalBackend: the real local backend for tests that talk to it over HTTP, the one
// way every test starts it.
//
// Link `zq_backend_testing` (for example `zq_module(zq_api LIBS ... TEST_LIBS zq_backend_testing)`).
// A suite whose tests share one backend derives from BackendFixture; RelayProxy records what
// clients send it; PendingCall is a relay call that runs while the test goes on.
//
// Constructing a LocalBackend starts the `zq-backend` program as a separate process on a free
// loopback port, in a fresh temporary data folder, and returns once it listens; the destructor
// stops it (SIGTERM, then SIGKILL) and removes the folder.
//
//   zq::testing::LocalBackendOptions options;
//   options.tokenLifetime = 60;  // short sessions
//   options.hold = 1;            // long polls answer 304 after 1 s
//   zq::testing::LocalBackend backend(options);  // or LocalBackend backend; for the defaults
//   backend.baseUrl();        // "http://127.0.0.1:PORT" — BackendConfig's base URL
//   backend.authUrl();        // baseUrl + "/auth/v1"
//   backend.relayUrl();       // baseUrl + "/functions/v1/relay"
//   backend.publishableKey(); // the "apikey" the sign-in service expects
//   backend.dataDir();        // zq.sqlite, outbox/ (one file a mail), backend.log
//   backend.latestCode("a@b.c");            // the newest code mailed to that address, or ""
//   TestUser u = backend.createUser();      // signed up and verified: id, email, password, tokens
//   TestUser v = backend.createRegisteredUser("Blue Fox"); // ... and with a relay profile
//   backend.makeFriends(u, v);              // friend request and acceptance through the relay
//   backend.relay(u, "POST", "v2/moments", body);   // one relay call, for setting up or checking
//   backend.auth("POST", "token?grant_type=password", body);
//   backend.completeProviderSignIn(authorizeUrl, "a@b.c"); // the Google page: gives the redirect
//   backend.kill(); backend.start();        // kill -9 and restart on the same data folder
//
// The helpers block (they pump a local event loop) and are meant for a test's set-up and checks;
// the code under test uses its own client. Passwords are hashed with the smallest Argon2id cost
// unless `standardPasswordCost` is set, so making users takes milliseconds. The program's path is
// built in; the environment variable ZQ_BACKEND_EXE overrides it. The process's log goes to
// dataDir()/backend.log.
//
// What the backend does that a client test may rely on:
// - User ids are lower-case UUIDs; every identifier compares ignoring case.
// - Relay refusals are {"error", "reason"} with 400 (bad input, bad identifier), 401 (no valid
//   token), 403 (not friends, not the owner or host), 404 (not found, "no_profile" before
//   v2/register, a gone device link, a missing picture); sign-in refusals are {"msg"}.
// - v2/sync answers 200 with X-ZQ-Revision, or holds while the revision sent is current and
//   answers 304 after `hold` seconds; any change the user's snapshot shows wakes it at once.
// - The mailed code is 6 digits; latestCode() reads it from the outbox.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>

class QProcess;
class QTemporaryDir;

namespace zq::testing {

struct LocalBackendOptions {
    int tokenLifetime = 3600;      // seconds an access token stays valid (--token-lifetime)
    int hold = 25;                 // long-poll hold in seconds (--hold)
    int zorliAllowance = 50;       // free assistant answers per account and day (--zorli-allowance)
    int connectionsPerPeer = 0;    // open connections from one address (--connections-per-peer); 0: the backend's own
    bool standardPasswordCost = false;
    QString dataDir;               // empty: a fresh temporary folder, removed afterwards

    static LocalBackendOptions withHold(int seconds)
    {
        LocalBackendOptions options;
        options.hold = seconds;
        return options;
    }
    static LocalBackendOptions withTokenLifetime(int seconds)
    {
        LocalBackendOptions options;
        options.tokenLifetime = seconds;
        return options;
    }
};

// An account made through the sign-in service.
struct TestUser {
    QString id;
    QString email;
    QString password;
    QString accessToken;
    QString refreshToken;
    double expiresAt = 0;
    QJsonObject session;           // the session object exactly as /auth/v1 returned it
};

struct HttpResult {
    int status = 0;                // 0 when no reply came
    QByteArray body;
    QJsonObject json;              // the body when it is a JSON object
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray header(const QByteArray &name) const; // case-insensitive
};

class LocalBackend {
public:
    explicit LocalBackend(LocalBackendOptions options = {});
    ~LocalBackend();
    LocalBackend(const LocalBackend &) = delete;
    LocalBackend &operator=(const LocalBackend &) = delete;

    QString baseUrl() const;
    QString authUrl() const;
    QString relayUrl() const;
    QString publishableKey() const;
    QString dataDir() const;
    quint16 port() const { return _port; }
    // The path of the program that is run.
    static QString program();

    // The newest code mailed to the address (sign-up, sign-in or provider page), or "".
    QString latestCode(const QString &email) const;
    // How many mails went to the address.
    int mailCount(const QString &email) const;

    // Signs up, reads the code from the outbox and verifies it. Empty arguments make a unique
    // address and a default password. Throws std::runtime_error on any failure.
    TestUser createUser(const QString &email = {}, const QString &password = {});
    // createUser, then POST v2/register with a starter profile named `name`.
    TestUser createRegisteredUser(const QString &name = {}, const QString &email = {});
    void registerProfile(const TestUser &user, const QString &name);
    // `a` asks `b` by e-mail and `b` accepts.
    void makeFriends(const TestUser &a, const TestUser &b);
    // A fresh session for the user by password.
    TestUser signIn(const TestUser &user);

    // One sign-in service call (the apikey header is added).
    HttpResult auth(const QByteArray &method, const QString &path, const QJsonObject &body = {}, const QString &bearer = {});
    // One relay call with the user's bearer token and this fixture's device headers.
    HttpResult relay(const TestUser &user, const QByteArray &method, const QString &path, const QJsonObject &body = {},
                     const QList<QPair<QByteArray, QByteArray>> &headers = {});
    HttpResult relayToken(const QString &token, const QByteArray &method, const QString &path, const QByteArray &body = {},
                          const QList<QPair<QByteArray, QByteArray>> &headers = {});
    // Any request; the reply is not followed when it redirects.
    HttpResult request(const QByteArray &method, const QString &url, const QList<QPair<QByteArray, QByteArray>> &headers = {},
                       const QByteArray &body = {}, int timeoutMs = 40000);

    // Walks the provider sign-in page for `authorizeUrl` as a browser would, continuing as
    // `email` with the code from the outbox. Gives the address the page finally redirects to.
    QString completeProviderSignIn(const QString &authorizeUrl, const QString &email);

    // Starts the program (the constructor does); on the same port when it can.
    void start();
    // SIGTERM and wait; SIGKILL when it does not end in time.
    void stop();
    // SIGKILL at once, as a crash would.
    void kill();
    bool running() const;
    // A line of the running program's /proc/<pid>/status in bytes, such as "VmRSS" (resident now)
    // or "VmHWM" (the peak since the start or the last resetPeakMemory); 0 when unreadable.
    qint64 memory(const QByteArray &field) const;
    // Starts VmHWM again from the current resident size.
    void resetPeakMemory() const;

private:
    LocalBackendOptions _options;
    std::unique_ptr<QTemporaryDir> _temp;
    QString _dataDir;
    std::unique_ptr<QProcess> _process;
    quint16 _port = 0;
};

} // namespace zq::testing
