/*
 * Checks Google sign-in in three layers: the pure steps (verifier, challenge, authorize address,
 * reading the callback), the loopback listener spoken to over raw sockets, and the whole flow
 * against the local backend. The listener has an order to keep: prepare() starts it and yields the
 * redirect address, then authenticate() opens the browser and waits for that address to be called.
 * Timeouts run on virtual time while the sockets are real, so waits on a socket go through
 * pumpUntil, which keeps the event loop turning.
 */
#include "app/state/google_sign_in.h"
#include "app/state/loopback_browser.h"
#include "zq_api/account_auth.h"
#include "zq_api/failure.h"
#include "zq_core/secure_store.h"
#include "zq_core/virtual_time.h"
#include "zq_crypto/primitives.h"
#include "zq_testing/local_backend.h"
#include "zq_testing/run_task.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace zq;
using namespace zq::testing;

namespace {

// A status of 0 means no reply was read, for instance because nothing listens on the port any
// more; the closing check of the listener test relies on that.
struct Answer {
    int status = 0;
    QByteArray body;
};

// One raw request to the loopback listener, with the Host header as given.
Answer send(const QUrl &url, const QByteArray &host)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(url.port()));
    if (!pumpUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }))
        return {};
    // Removing scheme and authority leaves only the path and query, such as
    // "/auth-callback?code=abc". The host travels apart, so a test can send a Host header that
    // does not match the address it connected to.
    socket.write("GET " + url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
    QByteArray all;
    // The end of the reply is the server closing the connection; no length header is read.
    pumpUntil([&] {
        all += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
    });
    all += socket.readAll();
    Answer answer;
    // In "HTTP/1.1 200 OK" the three digits start at index 9. An empty reply gives an empty slice,
    // which toInt() turns into 0.
    answer.status = all.mid(9, 3).toInt();
    answer.body = all.mid(all.indexOf("\r\n\r\n") + 4);
    return answer;
}

QByteArray hostOf(const QUrl &url)
{
    return "127.0.0.1:" + QByteArray::number(url.port());
}

} // namespace

TEST(GoogleSignIn, VerifierAndChallengeAreUrlSafeWithoutPadding)
{
    MemorySecureStore secrets;
    SecureSessionStore store(secrets);
    VirtualTime time;
    // Nothing is awaited in this test, so the address only has to turn up in the authorize link
    // compared below.
    AccountAuth auth(BackendConfig::at(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("k")), store, time, time);
    LoopbackBrowser browser({}, time);
    GoogleSignIn google(BackendConfig::at(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("k")), auth, browser, secureRandom());
    const QString verifier = google.makeVerifier();
    const QRegularExpression urlSafe(QStringLiteral("^[A-Za-z0-9_-]+$"));
    // PKCE allows a verifier of 43 to 128 characters.
    EXPECT_EQ(verifier.size(), 64);
    EXPECT_TRUE(urlSafe.match(verifier).hasMatch());
    const QString challenge = GoogleSignIn::challenge(verifier);
    // A SHA-256 digest is 32 bytes, or 256 bits; at 6 bits a character that takes 43 characters,
    // and padded Base64 would add one "=" to make 44.
    EXPECT_EQ(challenge.size(), 43);
    EXPECT_TRUE(urlSafe.match(challenge).hasMatch());
    const QUrl url = google.authorizeUrl(challenge, QUrl(QStringLiteral("http://127.0.0.1:5/auth-callback")));
    EXPECT_EQ(url.toString(QUrl::FullyEncoded),
              QStringLiteral("http://127.0.0.1:9/auth/v1/authorize?provider=google&redirect_to=http%3A%2F%2F127.0.0.1%3A5%2Fauth-callback"
                             "&code_challenge=")
                  + challenge + QStringLiteral("&code_challenge_method=s256"));
}

TEST(GoogleSignIn, WhatTheCallbackCarries)
{
    const QUrl redirect(QStringLiteral("http://127.0.0.1:4000/auth-callback"));
    struct Case {
        QString callback;
        QString code;  // empty: a failure
        QString failure;
    };
    const QString longCode(2048, QLatin1Char('c'));
    // The fragment wins over the query, so "?code=abc#code=def" gives "def". A callback on port
    // 4001 is refused although it carries a code, because the redirect was on 4000. The last two
    // cases sit on either side of the length limit: 2047 characters pass, 2048 do not.
    const QList<Case> cases{
        {QStringLiteral("http://127.0.0.1:4000/auth-callback?code=abc"), QStringLiteral("abc"), {}},
        {QStringLiteral("http://127.0.0.1:4000/auth-callback?code=abc#code=def"), QStringLiteral("def"), {}},
        {QStringLiteral("http://127.0.0.1:4001/auth-callback?code=abc"), {}, QStringLiteral("Google sign-in returned somewhere unexpected. Please try again.")},
        {QStringLiteral("http://127.0.0.1:4000/auth-callback?error=access_denied"), {}, QStringLiteral("Google sign-in was cancelled.")},
        {QStringLiteral("http://127.0.0.1:4000/auth-callback?error=x&error_description=Provider%20is%20not%20enabled"), {},
         QStringLiteral("Google sign-in isn't turned on yet. Please use your email for now.")},
        {QStringLiteral("http://127.0.0.1:4000/auth-callback?error=bad%20redirect"), {}, QStringLiteral("Google sign-in isn't fully set up yet. Please use your email for now.")},
        {QStringLiteral("http://127.0.0.1:4000/auth-callback?error=boom"), {}, QStringLiteral("Google sign-in didn't work. Please try again or use your email.")},
        {QStringLiteral("http://127.0.0.1:4000/auth-callback?code=") + longCode, {}, QStringLiteral("Google sign-in did not finish. Please try again.")},
        {QStringLiteral("http://127.0.0.1:4000/auth-callback?code=") + longCode.left(2047), longCode.left(2047), {}},
    };
    for (const Case &c : cases) {
        try {
            EXPECT_EQ(GoogleSignIn::parseCode(QUrl(c.callback), redirect), c.code) << c.callback.left(80).toStdString();
            // Reached only when parseCode returned, so a case that should have thrown fails here.
            EXPECT_TRUE(c.failure.isEmpty());
        } catch (const ZqFailure &failure) {
            EXPECT_EQ(failure.message(), c.failure) << c.callback.left(80).toStdString();
        }
    }
}

TEST(LoopbackBrowser, OnlyTheAddressedCallbackWithAResultEndsTheWaitAndTheServerThenCloses)
{
    VirtualTime time;
    std::optional<QUrl> opened;
    LoopbackBrowser browser([&](const QUrl &url) { opened = url; return true; }, time);
    const QUrl redirect = runTask(browser.prepare());
    EXPECT_EQ(redirect.path(), QStringLiteral("/auth-callback"));
    std::optional<QUrl> callback;
    // Named, so its captures outlive the coroutine.
    const auto wait = [&]() -> QCoro::Task<void> { callback = co_await browser.authenticate(QUrl(QStringLiteral("http://x/authorize"))); };
    // The coroutine runs at once up to its first real wait, which is why the opener has already
    // been called on the next line.
    auto waiting = wait();
    ASSERT_TRUE(opened);
    QUrl withCode = redirect;
    withCode.setQuery(QStringLiteral("code=abc"));
    EXPECT_EQ(send(withCode, "localhost:" + QByteArray::number(redirect.port())).status, 404);
    QUrl icon = redirect;
    icon.setPath(QStringLiteral("/favicon.ico"));
    EXPECT_EQ(send(icon, hostOf(redirect)).status, 404);
    const Answer empty = send(redirect, hostOf(redirect));
    EXPECT_EQ(empty.status, 200);
    EXPECT_TRUE(empty.body.isEmpty());
    EXPECT_FALSE(callback);
    // A connection a browser opened ahead and never used.
    QTcpSocket idle;
    // Connected before the deciding request, so that the listener has an unused connection open
    // when it shuts down.
    idle.connectToHost(QHostAddress::LocalHost, quint16(redirect.port()));
    ASSERT_TRUE(pumpUntil([&] { return idle.state() == QAbstractSocket::ConnectedState; }));
    const Answer page = send(withCode, hostOf(redirect));
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.body.contains("You're signed in"));
    ASSERT_TRUE(pumpUntil([&] { return callback.has_value(); }));
    // The server closed and dropped it.
    EXPECT_TRUE(pumpUntil([&] { return idle.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(QUrlQuery(*callback).queryItemValue(QStringLiteral("code")), QStringLiteral("abc"));
    // With the listener gone the connection fails, and send() returns its blank answer.
    EXPECT_EQ(send(withCode, hostOf(redirect)).status, 0);
}

TEST(LoopbackBrowser, NoAnswerWithinFiveMinutesIsACancelAndABrowserThatWillNotOpenIsAFailure)
{
    VirtualTime time;
    LoopbackBrowser browser([](const QUrl &) { return true; }, time);
    runTask(browser.prepare());
    // Given the clock, runTask moves virtual time along, so the timeout passes without a real
    // five-minute wait.
    EXPECT_THROW(runTask(browser.authenticate(QUrl(QStringLiteral("http://x/a"))), &time), GoogleCancelled);
    EXPECT_EQ(time.now(), 1'800'000'000.0 + LoopbackBrowser::timeout);

    LoopbackBrowser closed([](const QUrl &) { return false; }, time);
    try {
        // Without prepare() there is no listener, which gives a different message from the opener
        // returning false after prepare() below.
        runTask(closed.authenticate(QUrl(QStringLiteral("http://x/a"))));
        ADD_FAILURE();
    } catch (const ZqFailure &failure) {
        EXPECT_EQ(failure.message(), QStringLiteral("Google sign-in could not start. Please try again."));
    }
    runTask(closed.prepare());
    try {
        runTask(closed.authenticate(QUrl(QStringLiteral("http://x/a"))));
        ADD_FAILURE();
    } catch (const ZqFailure &failure) {
        EXPECT_EQ(failure.message(), QStringLiteral("Could not open your browser. Please try again."));
    }
}

TEST(GoogleSignIn, TheProviderPageOfTheLocalBackendSignsIn)
{
    LocalBackend backend;
    MemorySecureStore secrets;
    SecureSessionStore store(secrets);
    VirtualTime time;
    const BackendConfig config = BackendConfig::at(backend.baseUrl(), backend.publishableKey());
    AccountAuth auth(config, store, time, time);
    QNetworkAccessManager network;
    LoopbackBrowser browser(
        [&](const QUrl &authorize) {
            // Deferred to the event loop so the opener can return true first. The address is
            // captured by value because the reference ends with the call, while the backend and
            // the network manager outlive the timer.
            QTimer::singleShot(0, [&backend, &network, authorize] {
                const QUrl redirect(backend.completeProviderSignIn(authorize.toString(QUrl::FullyEncoded), QStringLiteral("g@b.c")));
                // Stands in for the browser following the redirect; the request reaching the
                // listener is what matters, so the reply is not read.
                network.get(QNetworkRequest(redirect));
            });
            return true;
        },
        time);
    GoogleSignIn google(config, auth, browser, secureRandom());
    const std::optional<AccountSession> session = runTask(google.signIn(), &time);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->email, std::optional<QString>(QStringLiteral("g@b.c")));
}
