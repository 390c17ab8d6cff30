#pragma once

#include "zq_api/relay_client.h"
#include "zq_core/clock.h"
#include "zq_core/lifetime_guard.h"
#include "zq_core/timers.h"
#include "zq_crypto/account_keys.h"

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace zq {

// The key directory: the published keys of the user and of the people they write to, as the relay
// lists them, with every earlier key set seen so that older envelopes still verify. It is fetched at
// most once a minute unless forced, and callers that ask while a fetch runs join that fetch. From the
// first fetch of a session until it is cleared, it is also fetched a minute after the last fetch
// ended, so a friend's new keys are picked up within a minute even when nothing else asks.
class KeyDirectory {
public:
    struct Hooks {
        std::function<std::shared_ptr<RelayClient>()> relay; // the session's client; raises when there is none
        std::function<void(const QString &)> log;            // one line
        std::function<void()> changed;                       // a fetch changed the directory
        std::function<void(const QString &)> keysChanged;    // a listed user's current keys changed (upper-cased id)
    };

    // `clock` and `timers` must outlive the directory; every hook is given.
    KeyDirectory(Clock &clock, Timers &timers, Hooks hooks);
    ~KeyDirectory();
    KeyDirectory(const KeyDirectory &) = delete;
    KeyDirectory &operator=(const KeyDirectory &) = delete;

    // Fetches the directory when forced or when the last fetch is a minute old; a failure of the
    // fetch reaches every caller that joined it.
    QCoro::Task<void> refresh(bool force);
    // For recipients without keys: a fetch, forced when any of them was not asked about for 30 s.
    QCoro::Task<void> refreshFor(QStringList missing);
    // The keys with that kid of that user, fetching again when they are unknown and the last fetch is
    // more than 10 s old; null keys when there are none.
    QCoro::Task<PublicKeys> signer(QString userId, QString kid);

    // The current keys of a user (upper-cased id).
    std::optional<PublicKeys> current(const QString &user) const;
    bool contains(const QString &user) const { return _current.contains(user); }

    // Forgets the keys of the session and stops the minute's fetches; a fetch still out ends
    // quietly for everyone who joined it.
    void clear();
    // The computer woke: while the minute's fetches run, fetch at once (keys may have changed
    // during the sleep) and count the next minute from there.
    void wake();

private:
    struct Flight; // one fetch that later callers join
    QCoro::Task<void> fetch(std::shared_ptr<Flight> flight, LifetimeGuard::Token period);
    void planNext();
    QCoro::Task<void> scheduledFetch();

    Clock &_clock;
    Timers &_timers;
    Hooks _hooks;
    Timers::Id _nextFetch = 0;

    QHash<QString, PublicKeys> _current;                   // upper-cased user id → current keys
    QHash<QString, QHash<QString, PublicKeys>> _known;     // upper-cased user id → kid → keys
    double _lastRefresh = 0;
    std::shared_ptr<Flight> _inFlight;
    QHash<QString, double> _lastAsked;                     // upper-cased recipient → last forced ask

    // Renewed by every clear: a fetch holds a token of the period it started in.
    LifetimeGuard _period;
    LifetimeGuard _lifetime;
};

} // namespace zq
