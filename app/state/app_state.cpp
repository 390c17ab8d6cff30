// The central state's session and phases: start-up, entering a session, the starter profile,
// signing out, going offline, and the one way every operation runs.

#include "app/state/app_state.h"

#include "app/state/failure_text.h"
#include "app/state/join_queue.h"
#include "app/state/one_shot.h"
#include "zq_api/failure.h"
#include "zq_core/text.h"
#include "zq_motion/character/look.h"

#include <QRegularExpression>

#include <exception>
#include <utility>

namespace zq {

AppState::AppState(AccountAuth &auth, Catalogue catalogue, RelayFactory relayFactory, Clock &clock, Timers &timers,
                   QObject *parent)
    : QObject(parent), _auth(auth), _catalogue(std::move(catalogue)), _relayFactory(std::move(relayFactory)),
      _timers(timers), _sleeper(timers),
      _moments(_catalogue, clock,
               MomentEngine::Hooks{
                   [this](const Moment &moment, const Profile &sender) {
                       if (onArrival)
                           onArrival(moment, sender);
                   },
                   [this] { return !sparksAllowed || sparksAllowed(); },
                   [this](const QString &accountId) { return readLastSeen ? readLastSeen(accountId) : 0.0; },
                   [this](const QString &accountId, double seconds) {
                       if (writeLastSeen)
                           writeLastSeen(accountId, seconds);
                   },
               }),
      _syncLoop(clock, _sleeper,
                SyncLoop::Hooks{
                    [this](Snapshot reply) {
                        // The relay answers again: a failure to reach it is over.
                        if (_error == ZqFailure::unreachable())
                            _error.reset();
                        _snapshot = std::move(reply);
                        _moments.fold(*_snapshot, true);
                        _notify();
                    },
                    [this] { return _sessionEnded(); },
                })
{
}

namespace {

std::optional<QString> noticeIn(const std::optional<QString> &notice,
                                const std::optional<std::pair<QString, QString>> &from, const QString &chat)
{
    if (notice && from && from->second == *notice && from->first != chat)
        return std::nullopt;
    return notice;
}

} // namespace

std::optional<QString> AppState::noticeInFriendChat(const QString &friendId) const
{
    return noticeIn(_notice, _noticeChat, QStringLiteral("friend:") + friendId.toUpper());
}

std::optional<QString> AppState::noticeInCircleChat(const QString &circleId) const
{
    return noticeIn(_notice, _noticeChat, QStringLiteral("circle:") + circleId.toUpper());
}

AppState::~AppState()
{
    // First let every coroutine still out know that the state is gone, then end the current sleep.
    _lifetime.end();
    _session.end();
    _syncLoop.stop();
}

// ---- operations ------------------------------------------------------------------------------

QCoro::Task<AppState::Outcome> AppState::_operation(Operation how, std::function<QCoro::Task<void>()> call)
{
    if (how.busy && _busy)
        co_return Outcome::refused;
    const LifetimeGuard::Token alive = _lifetime.token();
    if (how.busy)
        _busy = true;
    if (how.clears != Clears::nothing)
        _error.reset();
    if (how.clears == Clears::errorAndNotice)
        _notice.reset();
    if (how.busy)
        _notify();

    std::exception_ptr failure;
    try {
        co_await call();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive.alive())
        co_return Outcome::gone;
    if (how.busy && (failure || !how.keepsBusy))
        _busy = false;
    if (failure) {
        if (how.signIn) {
            const QString text = failureText(failure, ZqFailure::signInFailed());
            _error = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
        } else {
            _error = failureText(failure);
        }
        _notify();
        co_return Outcome::failed;
    }
    co_return Outcome::done;
}

void AppState::_adopt(const std::shared_ptr<RelayClient> &asked, std::optional<Snapshot> reply)
{
    if (_relay == asked)
        _snapshot = std::move(reply);
}

// ---- session ---------------------------------------------------------------------------------

QCoro::Task<void> AppState::start()
{
    const LifetimeGuard::Token alive = _lifetime.token();
    std::optional<AccountSession> session;
    try {
        session = co_await _auth.restore();
    } catch (...) {
        // A keychain that cannot be read holds no session we could use.
        session.reset();
    }
    if (!alive.alive())
        co_return;
    if (!session) {
        _phase = Phase::signedOut;
        _notify();
        co_return;
    }
    co_await _enter();
}

QCoro::Task<bool> AppState::_account(std::function<QCoro::Task<AccountSession>()> action)
{
    // A second submit while the first is still out must not enter twice.
    std::function<QCoro::Task<void>()> call = [&action]() -> QCoro::Task<void> { co_await action(); };
    const Operation how{.clears = Clears::error, .keepsBusy = true, .signIn = true};
    if (co_await _operation(how, std::move(call)) != Outcome::done)
        co_return false;
    co_await _enter();
    co_return true;
}

QCoro::Task<void> AppState::_enter()
{
    _session.renew();
    const LifetimeGuard::Token session = _session.token();
    // An older loop still waiting on its poll stops at its next check.
    _syncLoop.stop();
    _relay = _relayFactory ? _relayFactory(_auth.tokenProvider()) : nullptr;
    const std::shared_ptr<RelayClient> relay = _relay;

    std::exception_ptr failure;
    try {
        if (!relay)
            throw ZqFailure(ZqFailure::unreachable());
        std::optional<Snapshot> reply;
        bool noProfile = false;
        try {
            reply = co_await relay->sync();
        } catch (const ZqFailure &sync) {
            if (sync.status() != 404)
                throw;
            noProfile = true;
        }
        if (!session.alive())
            co_return;
        if (noProfile) {
            reply = co_await relay->registerProfile(_starterProfile());
            if (!session.alive())
                co_return;
        }
        _snapshot = std::move(reply);
        _phase = Phase::ready;
        _busy = false;
        _moments.fold(*_snapshot, false);
        _notify();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!session.alive())
        co_return;
    if (failure) {
        // Also a reply that does not read, so the spinner always ends.
        _busy = false;
        _error = failureText(failure);
        _phase = Phase::signedOut;
        _notify();
        co_return;
    }
    _syncLoop.run(relay);
    _ready();
}

QCoro::Task<void> AppState::_ready()
{
    if (!onReady)
        co_return;
    try {
        co_await onReady();
    } catch (...) {
        // The ready work reports its own failures; the session stands either way.
    }
}

OrderedJson AppState::_starterProfile() const
{
    QString name;
    if (_auth.session() && _auth.session()->email)
        name = *_auth.session()->email;
    const qsizetype at = name.indexOf(QLatin1Char('@'));
    if (at >= 0)
        name = name.left(at);
    static const QRegularExpression separators(QStringLiteral("[._+\\-]+"));
    name = name.replace(separators, QStringLiteral(" ")).trimmed();
    if (name.isEmpty())
        name = QStringLiteral("Friend");
    // Only the first character of the whole name, a surrogate pair kept whole.
    const qsizetype first = (name.size() > 1 && name.at(0).isHighSurrogate() && name.at(1).isLowSurrogate()) ? 2 : 1;
    name = name.left(first).toUpper() + name.mid(first);
    name = graphemeCut(name, 32);

    OrderedJson traits = OrderedJson::object();
    for (const auto &[key, value] : CharacterLook(QStringLiteral("human-1")).choices())
        traits.insert(key, value);
    OrderedJson avatar = OrderedJson::object(
        {{QStringLiteral("character"), QStringLiteral("human-1")}, {QStringLiteral("style"), 0}});
    avatar.insert(QStringLiteral("traits"), std::move(traits));
    OrderedJson profile = OrderedJson::object({{QStringLiteral("name"), name}});
    profile.insert(QStringLiteral("avatar"), std::move(avatar));
    return profile;
}

void AppState::wake()
{
    _sleeper.wake();
}

QCoro::Task<void> AppState::signOut()
{
    // A 401 in the loop and the user's own sign-out can meet; the account goes once, and the
    // later caller returns only when it has gone.
    if (_signingOut) {
        JoinQueue waiter{&_signOutWaiters};
        co_await waiter;
        co_return;
    }
    const LifetimeGuard::Token alive = _lifetime.token();
    _signingOut = true;
    _session.renew();
    _syncLoop.stop();
    try {
        co_await _auth.signOut();
    } catch (...) {
        // Signed out here whatever the sign-in service or the keychain say.
    }
    if (!alive.alive())
        co_return;
    _snapshot.reset();
    _selectedFriendId.reset();
    _selectedCircleId.reset();
    _handle.reset();
    _moments.forget();
    _nameSkipped = false;
    _relay.reset();
    _phase = Phase::signedOut;
    _signingOut = false;
    if (onSignedOut)
        onSignedOut();
    _notify();
    const std::vector<std::coroutine_handle<>> waiters = std::exchange(_signOutWaiters, {});
    for (const std::coroutine_handle<> waiter : waiters)
        waiter.resume();
}

QCoro::Task<void> AppState::_sessionEnded()
{
    const LifetimeGuard::Token alive = _lifetime.token();
    co_await signOut();
    if (!alive.alive())
        co_return;
    // The sign-in screen says why the user is there.
    _error = ZqFailure::sessionEnded();
    _notify();
}

QCoro::Task<void> AppState::goOffline()
{
    if (!_relay)
        co_return;
    _syncLoop.stop();

    // Whichever comes first: the relay's answer or 2 s.
    auto done = std::make_shared<OneShot>();
    const Timers::Id timer = _timers.singleShot(2.0, [done] { done->complete(); });
    [](std::shared_ptr<RelayClient> relay, std::shared_ptr<OneShot> done) -> QCoro::Task<void> {
        try {
            co_await relay->offline();
        } catch (...) {
        }
        done->complete();
    }(_relay, done);
    Timers &timers = _timers;
    OneShot::Waiting waiting = done->wait();
    co_await waiting;
    timers.cancel(timer);
}

void AppState::dispose()
{
    _session.renew();
    _syncLoop.stop();
    blockSignals(true);
}

} // namespace zq
