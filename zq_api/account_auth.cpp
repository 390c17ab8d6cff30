/*
 * Keeps one account session in memory and in the session store, and hands out access tokens for
 * it. The sign-in calls send a request through post() and give the reply to remember(), which
 * stores the session and makes it current. token() answers from the current session while that has
 * time left; otherwise its callers wait together on one Flight, which refresh() fills in and
 * settle() releases. A new session or a sign-out raises _generation and ends the flight at hand,
 * so code that wakes from an await has to check whether it was overtaken.
 */
#include "zq_api/account_auth.h"

#include "zq_api/reply_wait_p.h"
#include "zq_api/failure.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include <coroutine>
#include <exception>
#include <vector>

namespace zq {

// One refresh that any number of token() callers wait for.
struct AccountAuth::Flight {
    bool settled = false;
    std::optional<AccountSession> session;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;

    // Holds its own share of the flight, so the result stays readable after settle() or
    // newGeneration() has dropped _flight.
    struct Awaiter {
        std::shared_ptr<Flight> flight;
        bool await_ready() const noexcept { return flight->settled; }
        void await_suspend(std::coroutine_handle<> handle) { flight->waiters.push_back(handle); }
        // A settled flight carries an error or a session, so the session may be dereferenced once
        // the error is ruled out. Waiters get separate copies of the session, or the same
        // exception.
        AccountSession await_resume() const
        {
            if (flight->error)
                std::rethrow_exception(flight->error);
            return *flight->session;
        }
    };
};

namespace {

std::exception_ptr signedOut()
{
    return std::make_exception_ptr(ZqFailure(ZqFailure::signedOut()));
}

} // namespace

// _network is initialised from _ownNetwork and relies on that member being declared first. A
// manager passed in is not owned.
AccountAuth::AccountAuth(BackendConfig config, SessionStore &store, Clock &clock, Timers &timers,
                         QNetworkAccessManager *network)
    : _config(std::move(config)), _store(store), _clock(clock), _timers(timers),
      _ownNetwork(network ? nullptr : std::make_unique<QNetworkAccessManager>()),
      _network(network ? network : _ownNetwork.get())
{
}

// The flag has to fall before the members go: destroying an own network manager ends its replies,
// which can wake refresh(), and that coroutine looks at its own share of the flag.
AccountAuth::~AccountAuth()
{
    *_alive = false;
}

TokenProvider AccountAuth::tokenProvider()
{
    // Captures the bare object, so the provider may be called only while this auth lives.
    return [this] { return token(); };
}

void AccountAuth::settle(const std::shared_ptr<Flight> &flight)
{
    // Cleared before anyone is resumed, so that a waiter asking for a token again can start a new
    // refresh instead of joining this finished one.
    if (_flight == flight)
        _flight.reset();
    flight->settled = true;
    // Resumed code can call back into this class, so the loop runs over a local list and touches
    // no member.
    auto waiters = std::move(flight->waiters);
    flight->waiters.clear();
    for (auto handle : waiters)
        handle.resume();
}

void AccountAuth::newGeneration()
{
    ++_generation;
    // The refresh of the old session is forgotten; its waiters learn it on the next turn of the loop,
    // not inside the sign-in or sign-out that overtook it.
    if (auto flight = std::exchange(_flight, nullptr)) {
        flight->settled = true;
        flight->error = signedOut();
        auto waiters = std::move(flight->waiters);
        flight->waiters.clear();
        // The queued call holds only the handles and needs nothing of this object. The waiters
        // wake in await_resume(), which throws the error set above.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [waiters] {
                for (auto handle : waiters)
                    handle.resume();
            },
            Qt::QueuedConnection);
    }
}

QCoro::Task<QJsonObject> AccountAuth::post(QString path, OrderedJson body, std::optional<QString> bearer,
                                           QByteArray method)
{
    // Joined in encoded form so that the '?' in a path such as token?grant_type=password starts
    // the query instead of being escaped into the path.
    QNetworkRequest request(QUrl::fromEncoded(_config.auth().toEncoded() + '/' + path.toUtf8(), QUrl::StrictMode));
    request.setRawHeader("apikey", _config.publishableKey.toUtf8());
    request.setRawHeader("Content-Type", "application/json");
    if (bearer)
        request.setRawHeader("Authorization", "Bearer " + bearer->toUtf8());

    // Turns null if the reply is destroyed during the wait. After the wait only locals are used,
    // because refresh() can wake in here when the auth object is already gone.
    QPointer<QNetworkReply> reply = _network->sendCustomRequest(request, method, body.toJson());
    // Awaiters are named: GCC 12 may destroy a temporary awaiter twice.
    detail::ReplyWait whole(reply.data(), _timers, 20.0, false);
    const bool inTime = co_await whole;
    if (!reply)
        throw ZqFailure(ZqFailure::signInUnreachable());
    // Deletion waits for the event loop, so the reply can still be aborted or read below.
    reply->deleteLater();
    if (!inTime) {
        reply->abort();
        throw ZqFailure(ZqFailure::signInTookTooLong());
    }
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int error = static_cast<int>(reply->error());
    // Qt's codes 1 to 199 are connection and proxy errors. A refusal by the service, such as a
    // 401, has a higher code and a status, and goes on to the message lookup.
    if (!statusAttribute.isValid() || (error >= 1 && error <= 199) || reply->error() == QNetworkReply::ProtocolFailure ||
        reply->error() == QNetworkReply::ProtocolUnknownError)
        throw ZqFailure(ZqFailure::signInUnreachable());

    const int status = statusAttribute.toInt();
    QByteArray text = reply->readAll();
    if (text.isEmpty())
        text = "{}";
    const QJsonDocument document = QJsonDocument::fromJson(text);
    // A body that is no JSON object counts as an empty one: a 204 without text returns {}, while a
    // 502 with an HTML page yields no message and ends in signInFailed with status 502.
    const QJsonObject object = document.isObject() ? document.object() : QJsonObject();
    if (status >= 200 && status <= 299)
        co_return object;
    for (const char *key : {"msg", "error_description", "message"}) {
        const QJsonValue message = object.value(QLatin1String(key));
        if (message.isString())
            throw ZqFailure(message.toString(), std::nullopt, status);
    }
    throw ZqFailure(ZqFailure::signInFailed(), std::nullopt, status);
}

// An unreadable reply or a failed write throws before anything changes here, so the earlier
// session stays current. No await may come between newGeneration() and the assignment, or other
// code could see the new generation with the old session.
QCoro::Task<AccountSession> AccountAuth::remember(QJsonObject reply)
{
    const std::optional<AccountSession> session = AccountSession::fromJson(reply);
    if (!session)
        throw ZqFailure(ZqFailure::signInFailed());
    co_await _store.write(*session);
    newGeneration();
    _session = session;
    co_return *session;
}

QCoro::Task<AccountSession> AccountAuth::signIn(QString email, QString password)
{
    OrderedJson body =
        OrderedJson::object({{QStringLiteral("email"), email}, {QStringLiteral("password"), password}});
    QJsonObject reply = co_await post(QStringLiteral("token?grant_type=password"), std::move(body));
    co_return co_await remember(std::move(reply));
}

QCoro::Task<std::optional<AccountSession>> AccountAuth::signUp(QString email, QString password)
{
    OrderedJson body =
        OrderedJson::object({{QStringLiteral("email"), email}, {QStringLiteral("password"), password}});
    QJsonObject reply = co_await post(QStringLiteral("signup"), std::move(body));
    // Without a token there is nothing to remember: session and generation stay as they are until
    // verify() is called with signUp true.
    if (!reply.contains(QStringLiteral("access_token")))
        co_return std::nullopt;
    co_return co_await remember(std::move(reply));
}

QCoro::Task<void> AccountAuth::sendCode(QString email)
{
    OrderedJson body = OrderedJson::object({{QStringLiteral("email"), email}, {QStringLiteral("create_user"), false}});
    co_await post(QStringLiteral("otp"), std::move(body));
}

QCoro::Task<AccountSession> AccountAuth::verify(QString email, QString code, bool signUp)
{
    OrderedJson body =
        OrderedJson::object({{QStringLiteral("email"), email},
                             {QStringLiteral("token"), code},
                             {QStringLiteral("type"), signUp ? QStringLiteral("signup") : QStringLiteral("email")}});
    QJsonObject reply = co_await post(QStringLiteral("verify"), std::move(body));
    co_return co_await remember(std::move(reply));
}

QCoro::Task<AccountSession> AccountAuth::exchange(QString authCode, QString codeVerifier)
{
    OrderedJson body = OrderedJson::object(
        {{QStringLiteral("auth_code"), authCode}, {QStringLiteral("code_verifier"), codeVerifier}});
    QJsonObject reply = co_await post(QStringLiteral("token?grant_type=pkce"), std::move(body));
    co_return co_await remember(std::move(reply));
}

QCoro::Task<QString> AccountAuth::token()
{
    if (!_session)
        throw ZqFailure(ZqFailure::signInFirst());
    const double expiry = _session->expiresAt.value_or(0.0);
    // With an expiry of 1000, a clock at 909 leaves 91 and the token is used; at 910 exactly 90 is
    // left and a refresh starts. A missing expiry counts as 0.
    if (expiry - _clock.now() > 90.0)
        co_return QString(_session->accessToken); // a copy: QCoro moves from a non-const lvalue

    const int generation = _generation;
    if (!_flight) {
        // Has to be in place before the call, as refresh() takes its flight from _flight when it
        // starts.
        _flight = std::make_shared<Flight>();
        refresh(); // runs on its own; every caller waits on the flight
    }
    Flight::Awaiter waiter{_flight}; // named: GCC 12 may destroy a temporary awaiter twice
    const AccountSession fresh = co_await waiter;
    // An earlier waiter of the same flight may have signed out when it was resumed. The flight
    // then holds a session without an error, and only the generation shows that it is outdated.
    if (generation != _generation)
        throw ZqFailure(ZqFailure::signedOut());
    co_return fresh.accessToken;
}

QCoro::Task<void> AccountAuth::refresh()
{
    // Read from the members, not taken as arguments: the task is never awaited, and a detached
    // coroutine's by-value class arguments are not safe with every compiler.
    const std::shared_ptr<Flight> flight = _flight;
    const AccountSession from = *_session;
    const int generation = _generation;
    const std::shared_ptr<bool> alive = _alive;
    ++_refreshesOut;
    // Lowers the count on every way out of the coroutine, but only while the object that owns the
    // counter exists.
    struct Done {
        const std::shared_ptr<bool> &alive;
        int &count;
        ~Done()
        {
            if (*alive)
                --count;
        }
    } done{alive, _refreshesOut};
    try {
        OrderedJson body = OrderedJson::object({{QStringLiteral("refresh_token"), from.refreshToken}});
        QJsonObject reply;
        try {
            reply = co_await post(QStringLiteral("token?grant_type=refresh_token"), std::move(body));
        } catch (const ZqFailure &refused) {
            if (!*alive)
                co_return;
            // The service no longer knows this session (ended on another device, or the computer
            // slept past its life): no later refresh can succeed, so the caller must sign out.
            const std::optional<int> status = refused.status();
            if (status == 400 || status == 401)
                throw ZqFailure(refused.message(), ZqFailure::refreshRefused(), status);
            throw;
        }
        if (!*alive || flight->settled)
            co_return; // the auth is gone, or overtaken by a sign-out or a new sign-in
        const std::optional<AccountSession> fresh = AccountSession::fromJson(reply);
        if (!fresh)
            throw ZqFailure(ZqFailure::signInFailed());
        // A reply for another user is never stored or handed out; the waiters get signedOut.
        if (generation != _generation || !_session || _session->userId != from.userId || fresh->userId != from.userId) {
            flight->error = signedOut();
            settle(flight);
            co_return;
        }
        co_await _store.write(*fresh);
        if (!*alive)
            co_return;
        if (flight->settled || generation != _generation) {
            // A sign-out or sign-in landed during the write: the store must follow the session of now.
            try {
                if (_session)
                    co_await _store.write(*_session);
                else
                    co_await _store.clear();
            } catch (...) {
            }
            if (!*alive)
                co_return;
            if (!flight->settled) {
                flight->error = signedOut();
                settle(flight);
            }
            co_return;
        }
        // Both assignments come before settle(), since the waiters run inside that call and may
        // read the current session.
        _session = fresh;
        flight->session = fresh;
        settle(flight);
    } catch (...) {
        // Nobody awaits this task, so the exception travels to the waiters through the flight. If
        // newGeneration() has settled it already, they have their error and this one is dropped.
        if (*alive && !flight->settled) {
            flight->error = std::current_exception();
            settle(flight);
        }
    }
}

QCoro::Task<std::optional<AccountSession>> AccountAuth::restore()
{
    if (!_session) {
        std::optional<AccountSession> stored = co_await _store.read();
        // Checked again because a sign-in may have landed during the read; its session wins over
        // the stored one.
        if (!_session && stored)
            _session = std::move(stored);
    }
    const std::optional<AccountSession> current = _session; // a copy: QCoro moves from a non-const lvalue
    co_return current;
}

QCoro::Task<void> AccountAuth::signOut()
{
    // Comes first so that a refresh still out finds its flight settled and cannot bring the
    // session back. The old session is kept aside because the logout request needs its token.
    newGeneration();
    const std::optional<AccountSession> old = std::exchange(_session, std::nullopt);
    co_await _store.clear();
    if (!old)
        co_return;
    try {
        co_await post(QStringLiteral("logout?scope=local"), OrderedJson::object(), old->accessToken);
    } catch (const ZqFailure &) {
        // Signed out here already; the service forgets the token when it expires.
    }
}

QCoro::Task<void> AccountAuth::changePassword(QString password)
{
    // May refresh first; if that fails, the password request is not sent.
    const QString bearer = co_await token();
    OrderedJson body = OrderedJson::object({{QStringLiteral("password"), password}});
    co_await post(QStringLiteral("user"), std::move(body), bearer, "PUT");
}

} // namespace zq
