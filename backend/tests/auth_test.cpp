// The sign-in service over real HTTP against the zq-backend program.

#include "backend/secrets.h"

#include "zq_core/encoding.h"
#include "zq_testing/local_backend.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

using zq::testing::HttpResult;
using zq::testing::LocalBackend;
using zq::testing::TestUser;

namespace {

// Body shared by sign-up and password sign-in, which take the same two fields.
QJsonObject creds(const QString &email, const QString &password)
{
    return {{QStringLiteral("email"), email}, {QStringLiteral("password"), password}};
}

// Every refusal of the sign-in service carries a sentence in "msg".
void expectMsg(const HttpResult &reply, int status)
{
    // Both checks are EXPECTs, so the calling test goes on after a failure. The reply body is
    // printed because a failure is reported at these lines and not at the call. A missing "msg"
    // reads as an empty string and fails the second check.
    EXPECT_EQ(reply.status, status) << reply.body.constData();
    EXPECT_FALSE(reply.json.value(QStringLiteral("msg")).toString().isEmpty()) << reply.body.constData();
}

} // namespace

// Follows one address from sign-up to a working password. The order matters: the password is tried
// before the code is used, the wrong code before the right one, and the used code once more
// afterwards.
TEST(Auth, SignUpWaitsForTheMailedCodeThenVerifyGivesASession)
{
    LocalBackend backend;
    // Mixed case on purpose. The session must report the address in lower case, and a later
    // sign-in uses the lower-case form.
    const QString email = QStringLiteral("Blue.Fox@Example.test");
    const HttpResult signup = backend.auth("POST", QStringLiteral("signup"), creds(email, QStringLiteral("sunny meadow")));
    ASSERT_EQ(signup.status, 200);
    EXPECT_FALSE(signup.json.contains(QStringLiteral("access_token"))); // the app then says "We sent a code to …"

    const QString code = backend.latestCode(email);
    ASSERT_EQ(code.size(), 6);
    // Before confirming, the password does not sign in.
    expectMsg(backend.auth("POST", QStringLiteral("token?grant_type=password"), creds(email, QStringLiteral("sunny meadow"))), 400);

    // Picks a code that is sure to differ from the mailed one: 000000 normally, or 111111 if the
    // mailed code happens to be 000000.
    const QString wrong = code == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
    expectMsg(backend.auth("POST", QStringLiteral("verify"),
                           {{QStringLiteral("email"), email}, {QStringLiteral("token"), wrong}, {QStringLiteral("type"), QStringLiteral("signup")}}),
              400);
    // The real code must still work after one wrong guess.
    const HttpResult session = backend.auth("POST", QStringLiteral("verify"),
                                            {{QStringLiteral("email"), email}, {QStringLiteral("token"), code}, {QStringLiteral("type"), QStringLiteral("signup")}});
    ASSERT_EQ(session.status, 200) << session.body.constData();
    EXPECT_FALSE(session.json.value(QStringLiteral("access_token")).toString().isEmpty());
    EXPECT_FALSE(session.json.value(QStringLiteral("refresh_token")).toString().isEmpty());
    // Qt holds JSON numbers as doubles, so this checks that the expiry is sent as a number and not
    // as text.
    EXPECT_TRUE(session.json.value(QStringLiteral("expires_at")).isDouble());
    const QJsonObject user = session.json.value(QStringLiteral("user")).toObject();
    EXPECT_FALSE(user.value(QStringLiteral("id")).toString().isEmpty());
    EXPECT_EQ(user.value(QStringLiteral("email")).toString(), QStringLiteral("blue.fox@example.test"));

    // A code works once.
    expectMsg(backend.auth("POST", QStringLiteral("verify"),
                           {{QStringLiteral("email"), email}, {QStringLiteral("token"), code}, {QStringLiteral("type"), QStringLiteral("signup")}}),
              400);

    // Spaces around the address and a different letter case must still lead to the same account,
    // which the id comparison below confirms.
    const HttpResult signIn = backend.auth("POST", QStringLiteral("token?grant_type=password"), creds(QStringLiteral(" blue.fox@example.test "), QStringLiteral("sunny meadow")));
    ASSERT_EQ(signIn.status, 200);
    EXPECT_EQ(signIn.json.value(QStringLiteral("user")).toObject().value(QStringLiteral("id")), user.value(QStringLiteral("id")));
    // Differs from the real password in the case of its last letter alone. Unlike the address, the
    // password has to match exactly.
    expectMsg(backend.auth("POST", QStringLiteral("token?grant_type=password"), creds(email, QStringLiteral("sunny meadoW"))), 400);
    // Signing up again with a confirmed address is refused.
    expectMsg(backend.auth("POST", QStringLiteral("signup"), creds(email, QStringLiteral("another password"))), 400);
}

// Runs a table of bad calls through expectMsg, so each is checked for its status and for a
// sentence in "msg".
TEST(Auth, RefusalsCarryASentence)
{
    LocalBackend backend;
    const TestUser user = backend.createUser();
    struct Case {
        const char *name;
        QByteArray method;
        QString path;
        QJsonObject body;
        int status;
    };
    // A case has one thing wrong and the rest plausible, so the refusal has a single cause: the
    // bad address comes with a long password, the short password with a good address. The
    // 64-character verifier lies within the 43 to 128 that PKCE allows, which leaves the unknown
    // code as the reason. Bad input and unknown codes or tokens give 400, a missing session 401
    // and an unknown path 404.
    const Case cases[] = {
        {"bad address", "POST", QStringLiteral("signup"), creds(QStringLiteral("not-an-address"), QStringLiteral("long enough")), 400},
        {"short password", "POST", QStringLiteral("signup"), creds(QStringLiteral("new@example.test"), QStringLiteral("short")), 400},
        {"code for nobody", "POST", QStringLiteral("otp"), {{QStringLiteral("email"), QStringLiteral("nobody@example.test")}, {QStringLiteral("create_user"), false}}, 400},
        {"unknown grant", "POST", QStringLiteral("token?grant_type=magic"), {}, 400},
        {"unknown refresh token", "POST", QStringLiteral("token?grant_type=refresh_token"), {{QStringLiteral("refresh_token"), QStringLiteral("nope")}}, 400},
        {"unknown pkce code", "POST", QStringLiteral("token?grant_type=pkce"),
         {{QStringLiteral("auth_code"), QStringLiteral("nope")}, {QStringLiteral("code_verifier"), QString(64, u'a')}}, 400},
        {"password change without a session", "PUT", QStringLiteral("user"), {{QStringLiteral("password"), QStringLiteral("long enough")}}, 401},
        {"unknown path", "POST", QStringLiteral("nothing-here"), {}, 404},
    };
    for (const Case &c : cases) {
        // Names the failing case in the output, since the checks themselves sit in expectMsg.
        SCOPED_TRACE(c.name);
        expectMsg(backend.auth(c.method, c.path, c.body), c.status);
    }
    // Without the publishable key nothing is answered.
    const HttpResult noKey = backend.request("POST", backend.authUrl() + QStringLiteral("/token?grant_type=password"),
                                             {{"Content-Type", "application/json"}}, R"({"email":"x@y.z","password":"abcdefgh"})");
    // The call above is built with request and carries just a content type. Its body is well
    // formed, so the 401 is about the missing key and not about the credentials.
    expectMsg(noKey, 401);
    (void)user;
}

// An existing user asks for a code by mail and signs in with it, without a password.
TEST(Auth, SignInByMailedCode)
{
    LocalBackend backend;
    const TestUser user = backend.createUser();
    // Creating the user may already have sent mail, so the test compares with a count taken
    // beforehand instead of expecting a fixed number.
    const int before = backend.mailCount(user.email);
    const HttpResult sent = backend.auth("POST", QStringLiteral("otp"), {{QStringLiteral("email"), user.email}, {QStringLiteral("create_user"), false}});
    ASSERT_EQ(sent.status, 200);
    EXPECT_EQ(backend.mailCount(user.email), before + 1);
    // The type is "email" for a sign-in code, where confirming a new address uses "signup".
    const HttpResult session = backend.auth("POST", QStringLiteral("verify"),
                                            {{QStringLiteral("email"), user.email},
                                             {QStringLiteral("token"), backend.latestCode(user.email)},
                                             {QStringLiteral("type"), QStringLiteral("email")}});
    ASSERT_EQ(session.status, 200);
    // The code has to open the existing account and not create a second one.
    EXPECT_EQ(session.json.value(QStringLiteral("user")).toObject().value(QStringLiteral("id")).toString(), user.id);
}

// Five wrong guesses must make the code worthless, so that six digits cannot be found by trying
// them all. The proof is that even the right code is refused afterwards.
TEST(Auth, GuessingACodeRunsOutAfterFiveTries)
{
    LocalBackend backend;
    const TestUser user = backend.createUser();
    backend.auth("POST", QStringLiteral("otp"), {{QStringLiteral("email"), user.email}});
    const QString code = backend.latestCode(user.email);
    // Chosen so that it cannot equal the mailed code; otherwise a guess in the loop would sign in
    // and use the code up.
    const QString wrong = code == QLatin1String("123456") ? QStringLiteral("654321") : QStringLiteral("123456");
    // The replies to the five guesses are not checked here. What counts is their effect on the
    // sixth try below.
    for (int i = 0; i < 5; ++i)
        backend.auth("POST", QStringLiteral("verify"), {{QStringLiteral("email"), user.email}, {QStringLiteral("token"), wrong}, {QStringLiteral("type"), QStringLiteral("email")}});
    expectMsg(backend.auth("POST", QStringLiteral("verify"),
                           {{QStringLiteral("email"), user.email}, {QStringLiteral("token"), code}, {QStringLiteral("type"), QStringLiteral("email")}}),
              400);
}

// A refresh replaces both tokens. The old refresh token is then tried first and the new one
// second, so the test also shows that presenting a spent token does not end the session it
// belonged to.
TEST(Auth, RefreshGivesANewPairAndTheOldRefreshTokenStopsWorking)
{
    LocalBackend backend;
    const TestUser user = backend.createUser();
    const HttpResult refreshed = backend.auth("POST", QStringLiteral("token?grant_type=refresh_token"), {{QStringLiteral("refresh_token"), user.refreshToken}});
    ASSERT_EQ(refreshed.status, 200);
    const QString access = refreshed.json.value(QStringLiteral("access_token")).toString();
    const QString refresh = refreshed.json.value(QStringLiteral("refresh_token")).toString();
    // Both halves of the pair must be new. A refresh that returned the old access token would not
    // extend the session.
    EXPECT_NE(access, user.accessToken);
    EXPECT_NE(refresh, user.refreshToken);
    EXPECT_EQ(refreshed.json.value(QStringLiteral("user")).toObject().value(QStringLiteral("id")).toString(), user.id);

    // The same request succeeded a moment ago, so the refusal can come from nothing but the token
    // having been used.
    expectMsg(backend.auth("POST", QStringLiteral("token?grant_type=refresh_token"), {{QStringLiteral("refresh_token"), user.refreshToken}}), 400);
    EXPECT_EQ(backend.auth("POST", QStringLiteral("token?grant_type=refresh_token"), {{QStringLiteral("refresh_token"), refresh}}).status, 200);
    // The new access token works at the relay.
    EXPECT_EQ(backend.relayToken(access, "GET", QStringLiteral("v2/handle")).status, 404); // no profile yet, but signed in
}

// Separates the two tokens: the relay turns the expired access token away, while the refresh token
// from the same sign-in still works.
TEST(Auth, AnExpiredAccessTokenGets401)
{
    // A lifetime of zero makes the access token expire as it is issued, so the test needs no
    // waiting.
    LocalBackend backend(zq::testing::LocalBackendOptions::withTokenLifetime(0));
    const TestUser user = backend.createUser();
    const HttpResult reply = backend.relay(user, "GET", QStringLiteral("v2/sync"));
    EXPECT_EQ(reply.status, 401);
    // The relay puts its sentence in "error", while the sign-in service uses "msg". That is why
    // expectMsg is not used here.
    EXPECT_FALSE(reply.json.value(QStringLiteral("error")).toString().isEmpty());
    // A refresh still gives a session.
    EXPECT_EQ(backend.auth("POST", QStringLiteral("token?grant_type=refresh_token"), {{QStringLiteral("refresh_token"), user.refreshToken}}).status, 200);
}

// First changes the password and shows that the old one has stopped working, then opens a second
// session with the new one and logs out the first. Having two sessions of one account is what
// shows that the logout reaches just one of them.
TEST(Auth, LogoutEndsTheSessionAndPasswordChangeTakesEffect)
{
    LocalBackend backend;
    // Not const, because the password kept in it is replaced after the change.
    TestUser user = backend.createRegisteredUser(QStringLiteral("Ada"));
    ASSERT_EQ(backend.auth("PUT", QStringLiteral("user"), {{QStringLiteral("password"), QStringLiteral("a new password")}}, user.accessToken).status, 200);
    expectMsg(backend.auth("POST", QStringLiteral("token?grant_type=password"), creds(user.email, user.password)), 400);
    // Must be updated before signIn, which is handed this user and would otherwise be given the
    // old password. The tokens in user stay those of the first session.
    user.password = QStringLiteral("a new password");
    const TestUser second = backend.signIn(user);

    // The session to end is the one whose access token is sent along. Success is 204, a reply
    // without a body.
    EXPECT_EQ(backend.auth("POST", QStringLiteral("logout?scope=local"), {}, user.accessToken).status, 204);
    // The access token has to stop working at once, not just when its lifetime runs out. The
    // refresh token is checked next, since it could otherwise bring the session back.
    EXPECT_EQ(backend.relay(user, "GET", QStringLiteral("v2/sync")).status, 401);
    expectMsg(backend.auth("POST", QStringLiteral("token?grant_type=refresh_token"), {{QStringLiteral("refresh_token"), user.refreshToken}}), 400);
    // Only that session ended.
    EXPECT_EQ(backend.relay(second, "GET", QStringLiteral("v2/sync")).status, 200);
}

// Walks through the PKCE flow: the challenge goes out with the authorize request, the redirect
// brings back a code, and the code is exchanged together with the verifier. Then it tries a
// provider that is not enabled and a redirect address that is not accepted.
TEST(Auth, ProviderSignInRedirectsWithACodeBoundToTheChallenge)
{
    LocalBackend backend;
    // In base64, 48 bytes become 64 characters without padding, which is within the 43 to 128
    // characters that PKCE allows.
    const QString verifier = zq::base64UrlEncode(QByteArray(48, 'v'));
    // The challenge is derived from the verifier and is what the authorize request carries. The
    // verifier itself is not sent until the exchange, which ties the code to whoever began the
    // sign-in.
    const QString challenge = zq::backend::pkceChallenge(verifier);
    const QString redirect = QStringLiteral("http://127.0.0.1:45999/auth-callback");
    // Builds the authorize address for a given provider and redirect, with the same challenge each
    // time, so the cases below differ in just those two values.
    const auto authorize = [&](const QString &provider, const QString &to) {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("provider"), provider);
        // The redirect is itself an address, so its reserved characters are percent-encoded before
        // it becomes a query value. QUrlQuery keeps such sequences as they are and does not encode
        // them twice.
        query.addQueryItem(QStringLiteral("redirect_to"), QString::fromLatin1(QUrl::toPercentEncoding(to)));
        query.addQueryItem(QStringLiteral("code_challenge"), challenge);
        query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("s256"));
        return backend.authUrl() + QStringLiteral("/authorize?") + query.query(QUrl::FullyEncoded);
    };

    const HttpResult page = backend.request("GET", authorize(QStringLiteral("google"), redirect));
    ASSERT_EQ(page.status, 200);
    EXPECT_TRUE(page.header("content-type").startsWith("text/html"));
    // The page has to offer an email field, since the sign-in below is completed with an email
    // address.
    EXPECT_TRUE(page.body.contains("type=\"email\""));

    const QUrl landed(backend.completeProviderSignIn(authorize(QStringLiteral("google"), redirect), QStringLiteral("g.user@example.test")));
    // Without its query, the landing address must be exactly the redirect that was asked for. The
    // code is then read from the query.
    EXPECT_EQ(landed.toString(QUrl::RemoveQuery), redirect);
    const QString code = QUrlQuery(landed).queryItemValue(QStringLiteral("code"));
    ASSERT_FALSE(code.isEmpty());

    // The wrong verifier is refused and spends the code.
    expectMsg(backend.auth("POST", QStringLiteral("token?grant_type=pkce"),
                           {{QStringLiteral("auth_code"), code}, {QStringLiteral("code_verifier"), verifier + u'x'}}),
              400);
    // This time the verifier is right, so the refusal shows that the failed attempt used the code
    // up.
    expectMsg(backend.auth("POST", QStringLiteral("token?grant_type=pkce"), {{QStringLiteral("auth_code"), code}, {QStringLiteral("code_verifier"), verifier}}), 400);

    // The first code is spent, so a second sign-in fetches a fresh one. The challenge is the same,
    // and the original verifier must now succeed.
    const QUrl again(backend.completeProviderSignIn(authorize(QStringLiteral("google"), redirect), QStringLiteral("g.user@example.test")));
    const HttpResult session = backend.auth("POST", QStringLiteral("token?grant_type=pkce"),
                                            {{QStringLiteral("auth_code"), QUrlQuery(again).queryItemValue(QStringLiteral("code"))},
                                             {QStringLiteral("code_verifier"), verifier}});
    ASSERT_EQ(session.status, 200) << session.body.constData();
    // The address entered at the provider step must be the one the session belongs to.
    EXPECT_EQ(session.json.value(QStringLiteral("user")).toObject().value(QStringLiteral("email")).toString(), QStringLiteral("g.user@example.test"));

    // Another provider is turned away with the service's wording; a foreign redirect gets no redirect at all.
    const HttpResult github = backend.request("GET", authorize(QStringLiteral("github"), redirect));
    EXPECT_EQ(github.status, 302);
    // The sentence travels inside the Location header, where its spaces cannot stand as they are,
    // so the header is decoded before the search.
    EXPECT_TRUE(QUrl::fromPercentEncoding(github.header("location")).contains(QStringLiteral("provider is not enabled")));
    const HttpResult foreign = backend.request("GET", authorize(QStringLiteral("google"), QStringLiteral("https://evil.example/cb")));
    // Here the error is answered directly. A redirect would send the browser to an address outside
    // the app.
    EXPECT_EQ(foreign.status, 400);
    EXPECT_TRUE(foreign.header("location").isEmpty());
}

// Cancelling still has to lead back to the app, with an error in place of a code, so that the app
// does not wait for a sign-in that will not come.
TEST(Auth, ProviderPageCancelRedirectsWithAccessDenied)
{
    LocalBackend backend;
    // The form is written by hand, so the redirect is percent-encoded here. The challenge is 43
    // characters long, the length of a SHA-256 hash in unpadded base64url. No verifier has to
    // match it, because no code is exchanged.
    const QByteArray body = "redirect_to=" + QUrl::toPercentEncoding(QStringLiteral("http://127.0.0.1:45999/auth-callback"))
        + "&code_challenge=" + QByteArray(43, 'c') + "&action=cancel";
    const HttpResult reply = backend.request("POST", backend.authUrl() + QStringLiteral("/authorize"),
                                             {{"Content-Type", "application/x-www-form-urlencoded"}}, body);
    // 303 tells the browser to follow with a GET after this POST. The refusal of a provider in the
    // test above answers a GET and uses 302.
    EXPECT_EQ(reply.status, 303);
    // access_denied is the OAuth error code for a sign-in that was refused.
    EXPECT_TRUE(reply.header("location").contains("error=access_denied"));
}

// Collects secrets from several ways of signing in, stops the backend, and searches the raw bytes
// of the database files for them. Looking at bytes and not at columns means that a secret is found
// in whatever table it was left.
TEST(Auth, TheStoreHoldsNoPasswordTokenOrCodeInTheClear)
{
    LocalBackend backend;
    const TestUser user = backend.createRegisteredUser(QStringLiteral("Secret Keeper"));
    const TestUser again = backend.signIn(user);
    // This exchanges the second session's refresh token, so the list below holds spent tokens as
    // well as current ones. A spent token must not remain readable either.
    const HttpResult refreshed = backend.auth("POST", QStringLiteral("token?grant_type=refresh_token"), {{QStringLiteral("refresh_token"), again.refreshToken}});
    backend.auth("POST", QStringLiteral("otp"), {{QStringLiteral("email"), user.email}});
    const QString pendingCode = backend.latestCode(user.email);
    backend.stop(); // the write-ahead log is folded into the file on a clean stop

    QByteArray stored;
    // The pattern also matches side files such as zq.sqlite-wal, so data still waiting there is
    // searched too.
    for (const QString &name : QDir(backend.dataDir()).entryList({QStringLiteral("zq.sqlite*")}, QDir::Files)) {
        QFile file(QDir(backend.dataDir()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        stored += file.readAll();
    }
    // An empty buffer would contain no secret and let the checks below pass without having looked
    // at anything.
    ASSERT_FALSE(stored.isEmpty());
    EXPECT_TRUE(stored.contains(user.email.toUtf8())); // the file is what we think it is
    const QString secrets[] = {user.password, user.accessToken, user.refreshToken, again.accessToken, again.refreshToken,
                               refreshed.json.value(QStringLiteral("access_token")).toString(),
                               refreshed.json.value(QStringLiteral("refresh_token")).toString(), pendingCode};
    for (const QString &secret : secrets) {
        // An empty string counts as contained in any data, so an empty secret would be reported as
        // found. Stopping here points to the real cause, a value that was not obtained.
        ASSERT_FALSE(secret.isEmpty());
        // Prints just the length, which is enough to tell a password from a token and keeps the
        // secret itself out of the test log.
        EXPECT_FALSE(stored.contains(secret.toUtf8())) << "found in the store: a secret of length " << secret.size();
    }
}
