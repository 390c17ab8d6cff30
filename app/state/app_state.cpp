#include "app/state/app_state.h"

#include "zq_api/zq_failure.h"
#include "zq_core/text.h"
#include "zq_motion/character/look.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

namespace zq {

namespace {

const QString kShortPassword = QStringLiteral("Please use a password of at least 8 characters.");
const QString kCodeSignedIn = QStringLiteral("You are signed in. Choose a new password in Settings → Account.");
const QString kPasswordUpdated = QStringLiteral("Your password was updated.");

// What a failure says to the user: a ZqFailure's own message, else the fixed text given.
QString messageOf(std::exception_ptr failure, const QString &otherwise)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ZqFailure &zq) {
        return zq.message();
    } catch (...) {
        return otherwise;
    }
}

std::optional<QString> unlessEmpty(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

void AppState::Sleeper::complete()
{
    if (!open)
        return;
    open = false;
    if (auto handle = std::exchange(waiter, nullptr))
        handle.resume();
}

AppState::AppState(AccountAuth &auth, Catalogue catalogue, RelayFactory relayFactory, Clock &clock, Timers &timers,
                   QObject *parent)
    : QObject(parent), _auth(auth), _catalogue(std::move(catalogue)), _relayFactory(std::move(relayFactory)),
      _clock(clock), _timers(timers)
{
}

AppState::~AppState()
{
    // First let every coroutine still out know that the state is gone, then end the current sleep.
    _life.reset();
    _looping = false;
    _wakeSleeper();
}

// ---- session -------------------------------------------------------------------------------

QCoro::Task<void> AppState::start()
{
    const std::weak_ptr<int> life = _life;
    std::optional<AccountSession> session;
    try {
        session = co_await _auth.restore();
    } catch (...) {
        // A keychain that cannot be read holds no session we could use.
        session.reset();
    }
    if (life.expired())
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
    if (_busy)
        co_return false;
    const std::weak_ptr<int> life = _life;
    _busy = true;
    _error.reset();
    _notify();
    std::exception_ptr failure;
    try {
        co_await action();
    } catch (...) {
        failure = std::current_exception();
    }
    if (life.expired())
        co_return false;
    if (failure) {
        _busy = false;
        _error = unlessEmpty(messageOf(failure, ZqFailure::signInFailed()));
        _notify();
        co_return false;
    }
    co_await _enter();
    co_return true;
}

QCoro::Task<void> AppState::_enter()
{
    const std::weak_ptr<int> life = _life;
    const int generation = ++_generation;
    // An older loop still waiting on its poll stops at its next check.
    _looping = false;
    _wakeSleeper();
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
        if (life.expired() || generation != _generation)
            co_return;
        if (noProfile) {
            reply = co_await relay->registerProfile(_starterProfile());
            if (life.expired() || generation != _generation)
                co_return;
        }
        _snapshot = std::move(reply);
        _phase = Phase::ready;
        _busy = false;
        _remember(*_snapshot, false);
        _notify();
    } catch (...) {
        failure = std::current_exception();
    }
    if (life.expired() || generation != _generation)
        co_return;
    if (failure) {
        // Also a reply that does not read, so the spinner always ends.
        _busy = false;
        _error = messageOf(failure, ZqFailure::unreadable());
        _phase = Phase::signedOut;
        _notify();
        co_return;
    }
    _loop();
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

QCoro::Task<void> AppState::_loop()
{
    if (_looping)
        co_return;
    const std::weak_ptr<int> life = _life;
    const int generation = _generation;
    _looping = true;
    ++_loops;
    struct Count {
        std::weak_ptr<int> life;
        int &loops;
        ~Count()
        {
            if (!life.expired())
                --loops;
        }
    } count{life, _loops};

    double interval = 1;
    // Each pass belongs to the session it started in: after a sign-out (and perhaps a new sign-in)
    // during a long poll, the late reply is dropped and this loop ends, whatever it was.
    auto current = [&] { return !life.expired() && generation == _generation && _looping; };
    while (current() && _relay) {
        const std::shared_ptr<RelayClient> relay = _relay;
        const double started = _clock.now();
        std::optional<Snapshot> reply;
        bool unauthorized = false;
        try {
            reply = co_await relay->sync();
        } catch (const ZqFailure &failure) {
            unauthorized = failure.status() == 401;
        } catch (...) {
            // A reply that does not read backs off like any other failure.
        }
        if (!current())
            co_return;
        if (reply) {
            _snapshot = std::move(reply);
            _remember(*_snapshot, true);
            _notify();
            interval = 1;
        } else if (unauthorized) {
            co_await signOut();
            co_return;
        } else {
            interval = std::min(30.0, 2 * std::floor(interval));
        }
        const double elapsed = _clock.now() - started;
        if (elapsed < interval) {
            co_await _sleep(interval - elapsed);
            if (life.expired())
                co_return;
        }
    }
    if (!life.expired() && generation == _generation)
        _looping = false;
}

QCoro::Task<void> AppState::_sleep(double seconds)
{
    auto sleeper = std::make_shared<Sleeper>();
    // An earlier sleep is not cancelled: it ends by its own timer.
    _sleepTimer = _timers.singleShot(seconds, [sleeper] { sleeper->complete(); });
    _sleeper = sleeper;
    co_await Waiting{sleeper.get()};
}

void AppState::_wakeSleeper()
{
    if (_sleepTimer) {
        _timers.cancel(std::exchange(_sleepTimer, 0));
    }
    if (auto sleeper = std::exchange(_sleeper, nullptr))
        sleeper->complete();
}

void AppState::wake()
{
    _wakeSleeper();
}

QCoro::Task<void> AppState::signOut()
{
    // A 401 in the loop and the user's own sign-out can meet; the account goes once, and the
    // later caller returns only when it has gone.
    if (_signingOut) {
        struct Waiter {
            std::vector<std::coroutine_handle<>> *waiters;
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<> handle) { waiters->push_back(handle); }
            void await_resume() const noexcept {}
        };
        Waiter waiter{&_signOutWaiters};
        co_await waiter;
        co_return;
    }
    const std::weak_ptr<int> life = _life;
    _signingOut = true;
    ++_generation;
    _looping = false;
    _wakeSleeper();
    try {
        co_await _auth.signOut();
    } catch (...) {
        // Signed out here whatever the sign-in service or the keychain say.
    }
    if (life.expired())
        co_return;
    _snapshot.reset();
    _selectedFriendId.reset();
    _selectedCircleId.reset();
    _handle.reset();
    _seen.clear();
    // Nothing of this account may play over the sign-in screen or in the next account.
    _missed.clear();
    _shows.clear();
    _nameSkipped = false;
    _firstSync = true;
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

QCoro::Task<void> AppState::goOffline()
{
    if (!_relay)
        co_return;
    _looping = false;
    _wakeSleeper();

    // Whichever comes first: the relay's answer or 2 s.
    auto done = std::make_shared<Sleeper>();
    const Timers::Id timer = _timers.singleShot(2.0, [done] { done->complete(); });
    [](std::shared_ptr<RelayClient> relay, std::shared_ptr<Sleeper> done) -> QCoro::Task<void> {
        try {
            co_await relay->offline();
        } catch (...) {
        }
        done->complete();
    }(_relay, done);
    Timers &timers = _timers;
    co_await Waiting{done.get()};
    timers.cancel(timer);
}

void AppState::dispose()
{
    ++_generation;
    _looping = false;
    _wakeSleeper();
    blockSignals(true);
}

// ---- account operations ----------------------------------------------------------------------

QCoro::Task<bool> AppState::signIn(QString email, QString password)
{
    return _account([this, email = email.trimmed(), password] { return _auth.signIn(email, password); });
}

QCoro::Task<bool> AppState::signUp(QString email, QString password)
{
    if (_busy)
        co_return false;
    const std::weak_ptr<int> life = _life;
    _busy = true;
    _error.reset();
    _notify();
    std::optional<AccountSession> session;
    std::exception_ptr failure;
    try {
        session = co_await _auth.signUp(email.trimmed(), password);
    } catch (...) {
        failure = std::current_exception();
    }
    if (life.expired())
        co_return false;
    if (failure) {
        _busy = false;
        _error = unlessEmpty(messageOf(failure, ZqFailure::signInFailed()));
        _notify();
        co_return false;
    }
    if (!session) {
        // The account waits for its e-mailed code.
        _busy = false;
        _notify();
        co_return false;
    }
    co_await _enter();
    co_return true;
}

QCoro::Task<bool> AppState::verify(QString email, QString code)
{
    return _account([this, email = email.trimmed(), code = code.trimmed()] { return _auth.verify(email, code, true); });
}

QCoro::Task<bool> AppState::sendLoginCode(QString email)
{
    if (_busy)
        co_return false;
    const std::weak_ptr<int> life = _life;
    _busy = true;
    _error.reset();
    _notify();
    std::exception_ptr failure;
    try {
        co_await _auth.sendCode(email.trimmed());
    } catch (...) {
        failure = std::current_exception();
    }
    if (life.expired())
        co_return false;
    _busy = false;
    if (failure)
        _error = unlessEmpty(messageOf(failure, ZqFailure::signInFailed()));
    _notify();
    co_return !failure;
}

QCoro::Task<bool> AppState::verifyLoginCode(QString email, QString code)
{
    const std::weak_ptr<int> life = _life;
    // Named first: GCC 12 destroys a converted temporary inside a co_await expression twice.
    std::function<QCoro::Task<AccountSession>()> action = [this, email = email.trimmed(), code = code.trimmed()] {
        return _auth.verify(email, code, false);
    };
    const bool entered = co_await _account(std::move(action));
    if (entered && !life.expired()) {
        _notice = kCodeSignedIn;
        _notify();
    }
    co_return entered;
}

QCoro::Task<AccountSession> AppState::_google()
{
    const std::optional<AccountSession> session = co_await googleSignIn();
    if (!session)
        throw ZqFailure(QString()); // cancelled or timed out: no error text
    co_return *session;
}

QCoro::Task<bool> AppState::signInWithGoogle()
{
    if (!googleSignIn || _busy)
        return []() -> QCoro::Task<bool> { co_return false; }();
    return _account([this] { return _google(); });
}

void AppState::showError()
{
    _error = kShortPassword;
    _notify();
}

void AppState::clearError()
{
    _error.reset();
    _notify();
}

QCoro::Task<bool> AppState::changePassword(QString password)
{
    if (password.size() < 8) {
        _error = kShortPassword;
        _notify();
        co_return false;
    }
    const std::weak_ptr<int> life = _life;
    try {
        co_await _auth.changePassword(password);
    } catch (const ZqFailure &failure) {
        if (life.expired())
            co_return false;
        _error = failure.message();
        _notify();
        co_return false;
    }
    if (life.expired())
        co_return false;
    _notice = kPasswordUpdated;
    _error.reset();
    _notify();
    co_return true;
}

QCoro::Task<bool> AppState::deleteAccount()
{
    const std::shared_ptr<RelayClient> relay = _relay;
    if (!relay)
        co_return false;
    const std::weak_ptr<int> life = _life;
    try {
        co_await relay->deleteAccount();
    } catch (const ZqFailure &failure) {
        if (life.expired())
            co_return false;
        _error = failure.message();
        _notify();
        co_return false;
    }
    if (life.expired())
        co_return false;
    co_await signOut();
    co_return true;
}

QCoro::Task<std::optional<DeviceList>> AppState::devices()
{
    const std::shared_ptr<RelayClient> relay = _relay;
    if (!relay)
        co_return std::nullopt;
    try {
        DeviceList list = co_await relay->devices();
        co_return list;
    } catch (const ZqFailure &) {
        co_return std::nullopt;
    }
}

QCoro::Task<bool> AppState::removeDevice(QString id)
{
    const std::shared_ptr<RelayClient> relay = _relay;
    // Nothing was removed, so it is not a success.
    if (!relay)
        co_return false;
    const std::weak_ptr<int> life = _life;
    try {
        co_await relay->removeDevice(id);
    } catch (const ZqFailure &failure) {
        if (life.expired())
            co_return false;
        _error = failure.message();
        _notify();
        co_return false;
    }
    co_return true;
}

} // namespace zq
