/*
 * Keeps the current and earlier published keys of each listed user in memory and refreshes them
 * from the relay. Refreshes that need a fetch share one flight: the first starts it, later ones
 * wait on it, and all get the same outcome. Whether it succeeds or fails, a fetch plans the next
 * one a minute later as long as its session lasts. Clearing renews the period token, which makes a
 * fetch still out end as abandoned.
 */
#include "app/encryption/key_directory.h"

#include "app/encryption/e2ee_p.h"
#include "zq_crypto/crypto_error.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <coroutine>
#include <exception>
#include <utility>
#include <vector>

namespace zq {

namespace {

// In seconds; serves both as the age at which an unforced refresh fetches and as the delay of the
// timer.
constexpr double kRefreshEvery = 60;
constexpr double kSignerRefreshAfter = 10;
constexpr double kAskAgainAfter = 30;

} // namespace

// One fetch that later callers join; it hands its outcome to every waiter.
struct KeyDirectory::Flight {
    bool done = false;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;

    struct Joined {
        // A raw pointer is enough: the waiting refresh holds a shared pointer to the flight in its
        // own coroutine frame.
        Flight *flight;
        bool await_ready() const noexcept { return flight->done; }
        void await_suspend(std::coroutine_handle<> waiter) { flight->waiters.push_back(waiter); }
        void await_resume() const
        {
            if (flight->error)
                std::rethrow_exception(flight->error);
        }
    };

    void finish(std::exception_ptr failure)
    {
        done = true;
        error = std::move(failure);
        // The list is moved out and the flight marked done before anyone resumes, so a waiter that
        // joins again passes straight through instead of changing the list under the loop.
        const auto ready = std::exchange(waiters, {});
        for (const std::coroutine_handle<> waiter : ready)
            waiter.resume();
    }
};

KeyDirectory::KeyDirectory(Clock &clock, Timers &timers, Hooks hooks)
    : _clock(clock), _timers(timers), _hooks(std::move(hooks))
{
}

KeyDirectory::~KeyDirectory()
{
    // The timer's callback captures this object, so it must not fire after destruction.
    _timers.cancel(_nextFetch);
}

std::optional<PublicKeys> KeyDirectory::current(const QString &user) const
{
    const auto keys = _current.constFind(user);
    if (keys == _current.cend())
        return std::nullopt;
    return *keys;
}

void KeyDirectory::clear()
{
    _current.clear();
    _known.clear();
    // Lets the next refresh start its own flight rather than join the abandoned one, which its
    // fetch and waiters keep alive until it finishes.
    _inFlight.reset();
    _period.renew();
    _timers.cancel(_nextFetch);
    _nextFetch = 0;
}

void KeyDirectory::wake()
{
    if (_nextFetch == 0)
        return; // signed out, or the session's first fetch has not ended yet
    _timers.cancel(_nextFetch);
    _nextFetch = 0;
    auto fetching = scheduledFetch();
}

void KeyDirectory::planNext()
{
    // Cancelling first keeps a single timer pending, however many fetches end within the minute.
    _timers.cancel(_nextFetch);
    _nextFetch = _timers.singleShot(kRefreshEvery, [this] {
        // Zero means no timer is pending, which is what waking tests.
        _nextFetch = 0;
        auto fetching = scheduledFetch();
    });
}

QCoro::Task<void> KeyDirectory::scheduledFetch()
{
    // Forced: a timer may fire a little early, and the minute is counted from the last fetch anyway.
    try {
        co_await refresh(true);
    } catch (...) {
        // Offline or refused: the next minute tries again, and sealing still asks on its own.
    }
}

QCoro::Task<void> KeyDirectory::refresh(bool force)
{
    // Age counts from the last successful fetch: at 45 s this returns at once, without joining a
    // fetch that may be running; at 60 s it goes on.
    if (!force && _clock.now() - _lastRefresh < kRefreshEvery)
        co_return;
    std::shared_ptr<Flight> flight = _inFlight;
    if (!flight) {
        flight = std::make_shared<Flight>();
        // Stored before the fetch starts, because the task runs at once and may even end before
        // the call returns; its cleanup compares against this pointer.
        _inFlight = flight;
        auto running = fetch(flight, _period.token());
    }
    Flight::Joined joined{flight.get()};
    co_await joined;
}

QCoro::Task<void> KeyDirectory::refreshFor(QStringList missing)
{
    const double now = _clock.now();
    bool force = false;
    for (const QString &recipient : std::as_const(missing)) {
        const auto asked = _lastAsked.constFind(recipient);
        if (asked == _lastAsked.cend() || now - *asked >= kAskAgainAfter)
            force = true;
        // The loop does not stop at the first recipient that forces, since each one's time has to
        // be renewed. With one asked about 10 s ago and another never, the fetch is forced.
        _lastAsked.insert(recipient, now);
    }
    co_await refresh(force);
}

QCoro::Task<void> KeyDirectory::fetch(std::shared_ptr<Flight> flight, LifetimeGuard::Token period)
{
    // Two tokens are needed: the period ends with a clear, this one only with the directory
    // itself, and members may be touched only while it holds.
    const LifetimeGuard::Token alive = _lifetime.token();
    std::exception_ptr failure;
    try {
        const std::shared_ptr<RelayClient> relay = _hooks.relay();
        const QJsonObject keys = co_await relay->keys();
        ensureCurrent(period);

        // Stays unchanged while the loop updates the live table, so each user is compared with the
        // keys held before this fetch.
        const QHash<QString, PublicKeys> before = _current;
        bool differs = false;
        for (auto it = keys.begin(); it != keys.end(); ++it) {
            const QString user = it.key().toUpper();
            const QJsonObject entry = it.value().toObject();
            // One malformed key set is skipped: it must not cost every other friend their keys.
            const auto file = [&](const QJsonValue &set) -> std::optional<PublicKeys> {
                try {
                    if (!set.isObject())
                        throw CryptoDataError(QStringLiteral("a key set is not an object"));
                    PublicKeys found = PublicKeys::fromJson(set.toObject());
                    // Filed by kid and kept when the current keys change, so a signature made with
                    // earlier keys can still be matched.
                    _known[user].insert(found.id(), found);
                    return found;
                } catch (const CryptoError &e) {
                    _hooks.log(QStringLiteral("Skipped a published key set of ") + user + QStringLiteral(": ") + e.toString());
                    return std::nullopt;
                }
            };
            for (const QJsonValue &set : entry.value(QStringLiteral("previous")).toArray())
                file(set);
            const QJsonValue current = entry.value(QStringLiteral("current"));
            if (!current.isObject()) {
                // Only the current keys go; the sets filed by kid remain available for verifying.
                if (_current.remove(user) > 0)
                    differs = true;
                continue;
            }
            const std::optional<PublicKeys> keysNow = file(current);
            if (!keysNow)
                continue; // the entry stays as it was
            const auto old = before.constFind(user);
            _current.insert(user, *keysNow);
            if (old != before.cend() && *old == *keysNow)
                continue;
            differs = true;
            // A user seen for the first time counts as a change of the directory but not as
            // changed keys.
            if (old != before.cend())
                _hooks.keysChanged(user);
            // The hook may have cleared the session, and the remaining entries must not be written
            // into the emptied tables.
            ensureCurrent(period);
        }
        _lastRefresh = _clock.now();
        if (differs)
            _hooks.changed();
    } catch (...) {
        failure = std::current_exception();
    }
    // After a clear, a newer flight may be stored here and must not be dropped by the older fetch.
    if (alive.alive() && _inFlight == flight)
        _inFlight.reset();
    // Every fetch of the session, whoever asked for it, counts the next minute from its end.
    if (alive.alive() && period.alive())
        planNext();
    // Comes last because resumed waiters run arbitrary code, which may even destroy the directory.
    flight->finish(failure);
}

QCoro::Task<PublicKeys> KeyDirectory::signer(QString userId, QString kid)
{
    const QString user = userId.toUpper();
    PublicKeys found = _known.value(user).value(kid);
    if (!found.isNull())
        co_return found;
    const LifetimeGuard::Token period = _period.token();
    // Limits what an unknown kid can cost: 12 s after the last fetch it forces a new one, at 8 s
    // the refresh returns at once and the answer is null keys.
    co_await refresh(_clock.now() - _lastRefresh > kSignerRefreshAfter);
    ensureCurrent(period);
    PublicKeys again = _known.value(user).value(kid);
    co_return again;
}

} // namespace zq
