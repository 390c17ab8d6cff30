/*
 * Tests how AccountAuth signs in and out, refreshes its token and reports failures, partly against
 * the fixture's backend and partly against a ScriptedServer whose queued replies fix each answer.
 * Rig joins the auth to its own store and a virtual clock, and runTask drives a coroutine to its
 * end, so expiry and timeouts need no real waiting. Silent replies and GatedStore hold a request
 * or a write open, which lets the last tests sign in, sign out or destroy the auth in the middle
 * of a refresh.
 */
#include "zq_api/account_auth.h"
#include "zq_api/failure.h"
#include "zq_core/virtual_time.h"
#include "zq_testing/backend_fixture.h"
#include "zq_testing/run_task.h"
#include "zq_testing/scripted_server.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonDocument>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <new>

using namespace zq;
using zq::testing::BackendFixture;
using zq::testing::runTask;
using zq::testing::ScriptedReply;
using zq::testing::ScriptedServer;

namespace {

// Runs the task and hands back the ZqFailure it throws; an exception of another type passes
// through to the test. When nothing is thrown, the test is marked as failed but goes on with a
// blank failure. A task that ends by timeout needs the clock passed in as well.
template <typename T>
ZqFailure failureOf(QCoro::Task<T> task, VirtualTime *time = nullptr)
{
    try {
        runTask(std::move(task), time);
    } catch (const ZqFailure &failure) {
        return failure;
    }
    ADD_FAILURE() << "no failure";
    return ZqFailure(QString());
}

// Members are built in the order they are declared. The store takes secure, and auth takes both
// store and time, so auth has to stay last; that also makes it the first to be destroyed.
struct Rig {
    explicit Rig(const QString &baseUrl, const QString &key = QStringLiteral("zq-local-publishable-key"))
        : auth(BackendConfig::at(baseUrl, key), store, time, time)
    {
    }
    std::optional<AccountSession> stored() { return runTask(store.read()); }

    // Milliseconds become seconds, the unit of expiresAt, so 1800000000500 turns into 1800000000.5
    // and the two can be compared directly.
    VirtualTime time{static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0};
    MemorySecureStore secure;
    SecureSessionStore store{secure};
    AccountAuth auth;
};

// The expires text is spliced in as raw JSON right after the refresh token, so a value must bring
// its own leading comma, as in ,"expires_at":1800000000. Nothing is escaped, so the other
// arguments must not contain quotes.
QByteArray sessionJson(const char *user, const char *access, const char *refresh, const char *expires = "")
{
    return QByteArray(R"({"access_token":")") + access + R"(","refresh_token":")" + refresh + "\"" + expires +
           R"(,"user":{"id":")" + user + R"(","email":"a@b.c"},"token_type":"bearer"})";
}

// A session store whose writes wait until the test lets them through, like a slow keychain.
class GatedStore final : public SessionStore {
public:
    bool gated = false;
    std::optional<AccountSession> item;

    QCoro::Task<std::optional<AccountSession>> read() override
    {
        const std::optional<AccountSession> copy = item; // QCoro moves from a non-const lvalue
        co_return copy;
    }
    // The session is taken by value, so it lives in the coroutine's frame while the write waits at
    // the gate.
    QCoro::Task<void> write(AccountSession session) override
    {
        if (gated) {
            Gate gate{this};
            co_await gate;
        }
        // Set only after the gate opens, so a clear() made during the wait runs first and this
        // write lands on top of it.
        item = session;
    }
    QCoro::Task<void> clear() override
    {
        // Clearing ignores the gate, which lets a sign-out finish while a write is still held.
        item.reset();
        co_return;
    }
    bool waiting() const { return static_cast<bool>(_waiting); }
    void open()
    {
        // The flag drops before the resume, because the resumed writer runs at once and may lead
        // to another write, which must not be held. The exchange empties _waiting first for the
        // same reason. Call this only while waiting() is true, since resuming a null handle is
        // undefined.
        gated = false;
        std::exchange(_waiting, nullptr).resume();
    }

private:
    struct Gate {
        GatedStore *store;
        bool await_ready() const noexcept { return false; }
        // There is room for one handle, so only one write may be held at a time.
        void await_suspend(std::coroutine_handle<> handle) { store->_waiting = handle; }
        void await_resume() const noexcept {}
    };
    std::coroutine_handle<> _waiting;
};

} // namespace

class AccountAuthBackend : public BackendFixture {
protected:
    // The returned Rig is built directly in the caller's variable, never copied or moved, so the
    // references its auth was given to its own store and time stay valid.
    Rig rig() { return Rig(backend->baseUrl(), backend->publishableKey()); }
};

TEST_F(AccountAuthBackend, SignUpWaitsForTheMailedCodeThenVerifies)
{
    Rig r = rig();
    const QString email = QStringLiteral("new.user@example.org");
    // A false result means that no session exists yet. The generation also stays at 0 until the
    // code is verified.
    EXPECT_FALSE(runTask(r.auth.signUp(email, "correct horse")));
    EXPECT_FALSE(r.auth.session());
    EXPECT_EQ(r.auth.generation(), 0);

    const QString code = backend->latestCode(email);
    ASSERT_FALSE(code.isEmpty());
    const AccountSession session = runTask(r.auth.verify(email, code, true));
    EXPECT_FALSE(session.userId.isEmpty());
    EXPECT_EQ(session.email, email);
    EXPECT_TRUE(session.expiresAt);
    EXPECT_EQ(r.auth.session(), session);
    EXPECT_EQ(r.auth.generation(), 1);
    EXPECT_EQ(r.stored(), session);

    // A later start restores the stored session.
    AccountAuth later(BackendConfig::at(backend->baseUrl(), backend->publishableKey()), r.store, r.time, r.time);
    // This second auth shares only the store with the first one, so the session it returns must
    // have been read from there.
    EXPECT_EQ(runTask(later.restore()), session);
    EXPECT_EQ(runTask(later.token()), session.accessToken);
    EXPECT_EQ(runTask(later.token()), session.accessToken); // handing out a token keeps it
}

TEST_F(AccountAuthBackend, SignInByPasswordAndByMailedCode)
{
    const auto user = backend->createUser();
    Rig r = rig();
    EXPECT_EQ(runTask(r.auth.signIn(user.email, user.password)).userId, user.id);

    runTask(r.auth.sendCode(user.email));
    // The last argument is false for a code requested by sendCode, and true in the test above for
    // a code that follows a sign-up.
    const AccountSession byCode = runTask(r.auth.verify(user.email, backend->latestCode(user.email), false));
    EXPECT_EQ(byCode.userId, user.id);
    // The password sign-in made it 1 and the code made it 2.
    EXPECT_EQ(r.auth.generation(), 2);

    const ZqFailure wrong = failureOf(r.auth.signIn(user.email, "not the password"));
    EXPECT_FALSE(wrong.message().isEmpty());
    // The service's own explanation must come through here, not the general fallback text.
    EXPECT_NE(wrong.message(), ZqFailure::signInFailed());
    EXPECT_EQ(wrong.status(), 400);
    EXPECT_FALSE(wrong.reason());
    EXPECT_EQ(r.auth.session(), byCode); // a failed sign-in keeps the session
}

TEST_F(AccountAuthBackend, RefreshStartsExactlyNinetySecondsBeforeExpiry)
{
    const auto user = backend->createUser();
    Rig r = rig();
    const AccountSession first = runTask(r.auth.signIn(user.email, user.password));
    ASSERT_TRUE(first.expiresAt);

    // With an expiry at 1000, a clock at 909.999 leaves 90.001 seconds and the old token is still
    // handed out. At 910 exactly 90 seconds are left and the refresh starts.
    r.time.setNow(*first.expiresAt - 90.001);
    EXPECT_EQ(runTask(r.auth.token()), first.accessToken);

    r.time.setNow(*first.expiresAt - 90);
    const QString fresh = runTask(r.auth.token());
    EXPECT_NE(fresh, first.accessToken);
    EXPECT_EQ(r.auth.session()->accessToken, fresh);
    EXPECT_EQ(r.auth.session()->userId, user.id);
    // The refreshed session must reach the store too, or a later start would restore a refresh
    // token that has already been used.
    EXPECT_EQ(r.stored(), r.auth.session());
    EXPECT_EQ(r.auth.generation(), 1); // a refresh is not a sign-in
}

TEST_F(AccountAuthBackend, ConcurrentTokensShareOneRefresh)
{
    const auto user = backend->createUser();
    Rig r = rig();
    const AccountSession first = runTask(r.auth.signIn(user.email, user.password));
    // Sixty seconds before expiry lies inside the ninety-second window, so each of the calls below
    // finds the token due for a refresh.
    r.time.setNow(*first.expiresAt - 60);

    // A QCoro task starts running when it is created, so all three calls are under way before the
    // first one is awaited.
    QCoro::Task<QString> a = r.auth.token();
    QCoro::Task<QString> b = r.auth.token();
    QCoro::Task<QString> c = r.auth.token();
    const QString ta = runTask(std::move(a));
    EXPECT_EQ(runTask(std::move(b)), ta);
    EXPECT_EQ(runTask(std::move(c)), ta);
    EXPECT_NE(ta, first.accessToken);
    // Refresh tokens rotate, so a second refresh with the old one would have failed a caller.
    EXPECT_EQ(backend->auth("POST", "token?grant_type=refresh_token", {{"refresh_token", first.refreshToken}}).status, 400);
}

TEST_F(AccountAuthBackend, SignOutDuringRefreshLeavesEveryWaiterSignedOut)
{
    const auto user = backend->createUser();
    Rig r = rig();
    const AccountSession first = runTask(r.auth.signIn(user.email, user.password));
    r.time.setNow(*first.expiresAt - 60);

    std::vector<QCoro::Task<QString>> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.push_back(r.auth.token());
    // Without a refresh in flight at this point, the sign-out would interrupt nothing and the test
    // would prove nothing.
    ASSERT_TRUE(r.auth.refreshing());
    runTask(r.auth.signOut());
    for (auto &waiter : waiters)
        EXPECT_EQ(failureOf(std::move(waiter)).message(), "Signed out.");

    // The waiters can fail before the refresh itself is over, so its end is awaited before
    // checking that it left no session behind.
    ASSERT_TRUE(zq::testing::pumpUntil([&] { return !r.auth.refreshing(); }));
    EXPECT_FALSE(r.auth.session());
    EXPECT_FALSE(r.secure.items().contains("vimbozorli.session"));
    // A call made with no session gets this message, while a call overtaken by a sign-out gets
    // "Signed out." as above.
    EXPECT_EQ(failureOf(r.auth.token()).message(), "Sign in to your account first.");
    // The logout ended the old access token at the service.
    EXPECT_EQ(backend->relayToken(first.accessToken, "GET", "v2/handle").status, 401);
}

TEST_F(AccountAuthBackend, ChangePasswordUsesAFreshToken)
{
    const auto user = backend->createUser();
    Rig r = rig();
    EXPECT_EQ(failureOf(r.auth.changePassword("whatever1")).message(), "Sign in to your account first.");
    runTask(r.auth.signIn(user.email, user.password));
    runTask(r.auth.changePassword("a brand new password"));
    // A second rig has its own store and no session, so its sign-in shows that the service
    // accepted the new password.
    Rig other = rig();
    EXPECT_EQ(runTask(other.auth.signIn(user.email, "a brand new password")).userId, user.id);
}

TEST(AccountAuth, StoredSessionForm)
{
    AccountSession session{"at", "rt", std::nullopt, "U-1", std::nullopt};
    // The exact text is compared, so the order of the keys and the explicit nulls are both part of
    // the stored form.
    EXPECT_EQ(session.toJson().toJson(),
              R"({"access_token":"at","refresh_token":"rt","expires_at":null,"user":{"id":"U-1","email":null}})");
    // The half second checks that a fractional expiry survives the round trip.
    session.expiresAt = 1800000000.5;
    session.email = "a@b.c";
    EXPECT_EQ(AccountSession::fromJson(QJsonDocument::fromJson(session.toJson().toJson()).object()), session);
    EXPECT_FALSE(AccountSession::fromJson(QJsonDocument::fromJson(R"({"access_token":"a","refresh_token":"r","user":"u"})").object()));
}

TEST(AccountAuth, UnreadableStoredSessionRestoresNone)
{
    // In turn: text that is not JSON, JSON that is not an object, and an object without a refresh
    // token.
    for (const char *text : {"not json", "[]", R"({"access_token":"a","user":{"id":"u"}})"}) {
        Rig r(QStringLiteral("http://127.0.0.1:9"));
        r.secure.set("vimbozorli.session", text);
        EXPECT_FALSE(runTask(r.auth.restore())) << text;
    }
    Rig failing(QStringLiteral("http://127.0.0.1:9"));
    failing.secure.set("vimbozorli.session", QString::fromUtf8(sessionJson("u", "a", "r")));
    // The stored text is readable this time, so the empty result must come from the failing store,
    // which restore turns into no session instead of an error.
    failing.secure.failNext();
    EXPECT_FALSE(runTask(failing.auth.restore()));
}

TEST(AccountAuth, ServiceRepliesAndFailures)
{
    ScriptedServer server;
    Rig r(server.baseUrl(), "pk");

    struct Case {
        const char *what;
        ScriptedReply reply;
        QString message;
        std::optional<int> status;
    };
    // The first two bodies carry two texts each and so fix the precedence: msg before
    // error_description, and error_description before message. A body with none of them gives the
    // fallback text but keeps its status. Silence has no status at all.
    const std::vector<Case> cases = {
        {"msg", ScriptedReply::json(400, R"({"msg":"Wrong password.","error_description":"x"})"), "Wrong password.", 400},
        {"error_description", ScriptedReply::json(401, R"({"error_description":"Nope.","message":"x"})"), "Nope.", 401},
        {"message", ScriptedReply::json(422, R"({"message":"Bad e-mail."})"), "Bad e-mail.", 422},
        {"empty body", ScriptedReply{503, {}, {}}, "Sign-in failed. Please try again.", 503},
        {"HTML", ScriptedReply{502, {{"Content-Type", "text/html"}}, "<p>gateway</p>"}, "Sign-in failed. Please try again.", 502},
        {"silence", ScriptedReply::silent(), "The sign-in service took too long. Please try again.", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        server.queue(c.reply);
        const double start = r.time.now();
        const ZqFailure failure = failureOf(r.auth.signIn("a@b.c", "pw"), &r.time);
        EXPECT_EQ(failure.message(), c.message);
        EXPECT_EQ(failure.status(), c.status);
        EXPECT_FALSE(failure.reason());
        EXPECT_FALSE(failure.body());
        if (!c.status) {
            // Nothing answers in this case, so the timeout has to end the wait, after exactly 20
            // seconds on the virtual clock.
            EXPECT_DOUBLE_EQ(r.time.now() - start, 20);
        }
    }
    const zq::testing::ScriptedRequest &request = server.requests()[0];
    EXPECT_EQ(request.requestLine, "POST /auth/v1/token?grant_type=password HTTP/1.1");
    EXPECT_EQ(request.header("apikey"), "pk");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    // A sign-in has no session to speak for, so it sends the publishable key but no bearer token.
    EXPECT_FALSE(request.hasHeader("Authorization"));
    EXPECT_EQ(request.body, R"({"email":"a@b.c","password":"pw"})");

    // A 2xx with an empty body is an empty object; a sign-up reply without a token waits for the code.
    server.queue(ScriptedReply{200, {}, {}});
    runTask(r.auth.sendCode("a@b.c"));
    // The code request asks the service not to create an account for an address it does not know.
    EXPECT_EQ(server.requests().last().body, R"({"email":"a@b.c","create_user":false})");
    server.queue(ScriptedReply{200, {}, {}});
    EXPECT_FALSE(runTask(r.auth.signUp("a@b.c", "pw")));

    quint16 closed = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        // The port was free a moment ago and is closed again when probe goes out of scope, so a
        // connection to it is refused at once instead of running into the timeout.
        closed = probe.serverPort();
    }
    Rig unreachable(QStringLiteral("http://127.0.0.1:%1").arg(closed));
    EXPECT_EQ(failureOf(unreachable.auth.signIn("a", "b")).message(),
              "Could not reach the sign-in service. Check your connection and try again.");
}

TEST(AccountAuth, SessionWithoutExpiryRefreshesOnEveryCallAndAnotherUserIsSignedOut)
{
    ScriptedServer server;
    Rig r(server.baseUrl(), "pk");
    server.queue(ScriptedReply::json(200, sessionJson("U-1", "a0", "r0")));
    runTask(r.auth.signIn("a@b.c", "pw"));

    server.queue(ScriptedReply::json(200, sessionJson("U-1", "a1", "r1")));
    EXPECT_EQ(runTask(r.auth.token()), "a1");
    server.queue(ScriptedReply::json(200, sessionJson("U-1", "a2", "r2")));
    EXPECT_EQ(runTask(r.auth.token()), "a2");
    // Request 0 was the sign-in and request 1 the refresh with r0, so request 2 must carry r1, the
    // token that the first refresh returned.
    EXPECT_EQ(server.requests()[2].body, R"({"refresh_token":"r1"})");

    // A refresh that answers for another account is discarded.
    server.queue(ScriptedReply::json(200, sessionJson("U-2", "b1", "s1")));
    EXPECT_EQ(failureOf(r.auth.token()).message(), "Signed out.");
    // The caller is told that it is signed out, yet the session held here is still a2, which the
    // refused refreshes below start from.
    EXPECT_EQ(r.auth.session()->accessToken, "a2");

    // A refused refresh passes its failure on, marked as the end of the session, and keeps the
    // session until the caller signs out; a service that is only unwell ends nothing.
    for (const auto &[status, ends] : {std::pair{400, true}, std::pair{401, true}, std::pair{503, false}}) {
        server.queue(ScriptedReply::json(status, R"({"msg":"Your session has ended."})"));
        const ZqFailure refused = failureOf(r.auth.token());
        EXPECT_EQ(refused.message(), "Your session has ended.");
        EXPECT_EQ(refused.status(), status);
        EXPECT_EQ(refused.endsSession(), ends) << status;
        EXPECT_EQ(r.auth.session()->accessToken, "a2");
    }

    // Sign-out clears the item, then ends the old token at the service.
    server.queue(ScriptedReply{500, {}, {}});
    // The service answers this logout with 500, and signOut must still end without a failure.
    runTask(r.auth.signOut());
    EXPECT_EQ(server.requests().last().requestLine, "POST /auth/v1/logout?scope=local HTTP/1.1");
    EXPECT_EQ(server.requests().last().header("Authorization"), "Bearer a2");
    EXPECT_EQ(server.requests().last().body, "{}");
    EXPECT_TRUE(r.secure.items().isEmpty());

    // Signed out already: the item is cleared again and nothing is sent.
    const auto sent = server.requests().size();
    r.secure.set("vimbozorli.session", "left over");
    runTask(r.auth.signOut());
    EXPECT_EQ(server.requests().size(), sent);
    EXPECT_TRUE(r.secure.items().isEmpty());
}

TEST(AccountAuth, SignInDuringARefreshKeepsTheNewSession)
{
    ScriptedServer server;
    Rig r(server.baseUrl(), "pk");
    server.queue(ScriptedReply::json(200, sessionJson("U-1", "a0", "r0")));
    runTask(r.auth.signIn("one@b.c", "pw"));

    server.queue(ScriptedReply::silent()); // the refresh of U-1 waits at the service
    QCoro::Task<QString> waiter = r.auth.token();
    // Two requests are the sign-in and the refresh. Waiting for the second makes sure the silent
    // reply went to the refresh, so that the next queued reply goes to the new sign-in.
    ASSERT_TRUE(zq::testing::pumpUntil([&] { return server.requests().size() == 2; }));

    server.queue(ScriptedReply::json(200, sessionJson("U-2", "b0", "s0")));
    runTask(r.auth.signIn("two@b.c", "pw"));
    // The waiter fails although its refresh is still unanswered, so the new sign-in alone is
    // enough to end it.
    EXPECT_EQ(failureOf(std::move(waiter)).message(), "Signed out.");

    // The late answer for U-1 is a valid session, but it must replace U-2 neither in memory nor in
    // the store.
    server.release(ScriptedReply::json(200, sessionJson("U-1", "a1", "r1")));
    ASSERT_TRUE(zq::testing::pumpUntil([&] { return !r.auth.refreshing(); }));
    EXPECT_EQ(r.auth.session()->userId, "U-2");
    EXPECT_EQ(r.stored()->accessToken, "b0");
}

TEST(AccountAuth, SignOutDuringTheRefreshedSessionsWriteStaysSignedOut)
{
    ScriptedServer server;
    VirtualTime time;
    GatedStore store;
    AccountAuth auth(BackendConfig::at(server.baseUrl(), "pk"), store, time, time);
    server.queue(ScriptedReply::json(200, sessionJson("U-1", "a0", "r0")));
    runTask(auth.signIn("one@b.c", "pw"));

    // Closed only now, because the write of the sign-in above had to go through.
    store.gated = true;
    server.queue(ScriptedReply::json(200, sessionJson("U-1", "a1", "r1")));
    QCoro::Task<QString> waiter = auth.token();
    // Once a write is waiting, the service has answered and only the store is left, which is the
    // moment this test is about.
    ASSERT_TRUE(zq::testing::pumpUntil([&] { return store.waiting(); }));
    runTask(auth.signOut());
    store.open(); // the refreshed session reaches the store after the sign-out cleared it
    EXPECT_EQ(failureOf(std::move(waiter)).message(), "Signed out.");
    ASSERT_TRUE(zq::testing::pumpUntil([&] { return !auth.refreshing(); }));
    EXPECT_FALSE(auth.session());
    // The late write put an item back after the sign-out had cleared it, so an empty store means
    // that the overtaken refresh removed it again.
    EXPECT_FALSE(store.item);
}

TEST(AccountAuth, ARefreshStillOutWhenTheAuthEndsLeavesItsMemoryAlone)
{
    ScriptedServer server;
    VirtualTime time;
    MemorySecureStore secure;
    SecureSessionStore store{secure};
    // The auth lives in memory the test owns, so whatever a late refresh writes there after the end shows.
    alignas(AccountAuth) std::array<unsigned char, sizeof(AccountAuth)> room{};
    auto *auth = new (room.data()) AccountAuth(BackendConfig::at(server.baseUrl(), "pk"), store, time, time);
    server.queue(ScriptedReply::json(200, sessionJson("U-1", "a0", "r0")));
    runTask(auth->signIn("one@b.c", "pw"));

    server.queue(ScriptedReply::silent()); // the refresh waits at the service while the app ends
    QCoro::Task<QString> waiter = auth->token();
    // The refresh must have reached the server before the auth is destroyed, or there would be no
    // held request to end.
    ASSERT_TRUE(zq::testing::pumpUntil([&] { return server.requests().size() == 2; }));
    ASSERT_TRUE(auth->refreshing());
    // Placement new leaves the destructor call to the test, since the array knows nothing of the
    // object inside it.
    auth->~AccountAuth(); // its network manager goes with it, and the held request ends
    // Filled after the destructor, which may itself write to the room. From here on, a byte other
    // than 0xA5 shows a late write.
    room.fill(0xA5);
    // A coroutine woken by the ended request resumes on a later turn of the event loop, so several
    // turns are run to let a late write happen before the check.
    for (int turn = 0; turn < 50; ++turn)
        QCoreApplication::processEvents();
    EXPECT_TRUE(std::all_of(room.begin(), room.end(), [](unsigned char byte) { return byte == 0xA5; }));
}
