/*
 * Holds the single open watch room and changes it from two sides: coroutines called by the views,
 * and snapshots arriving through AppState. Starting and accepting run inside _run(), which keeps
 * the busy flag and the error text, and end in _open(), which builds the room and enters it.
 * Changes are announced through changed(), after which listeners can read the getters again.
 * Lifetime tokens taken before a co_await tell a resumed coroutine whether the center still
 * exists.
 */
#include "app/watch/watch_center.h"

#include "app/state/app_state.h"
#include "zq_api/failure.h"
#include "zq_api/relay_client.h"
#include "zq_core/clock.h"
#include "zq_watch/watch_room.h"

#include <QUuid>

#include <stdexcept>

namespace zq {

WatchCenter::WatchCenter(BrowserBridge *bridge, FloatingSwitch floatingSwitch, RoomFactory factory, OpenApp openApp, AppState &state,
                         const Clock &clock, QObject *parent)
    : QObject(parent), _bridge(bridge), _floatingSwitch(std::move(floatingSwitch)), _factory(std::move(factory)),
      _openApp(std::move(openApp)), _state(state), _clock(clock), _openedAt(clock.now())
{
    _listening = connect(&_state, &AppState::changed, this, [this] { _onState(); });
}

WatchCenter::~WatchCenter()
{
    // Suspended coroutines hold tokens of this guard; ending it first makes them stop before they
    // touch destroyed members.
    _lifetime.end();
    disconnect(_listening);
}

void WatchCenter::_notify()
{
    if (!_disposed)
        emit changed();
}

std::shared_ptr<RelayClient> WatchCenter::_relay() const
{
    return _state.relay();
}

std::optional<QString> WatchCenter::me() const
{
    // Without a snapshot there is no identity: isHost() answers false, and startWith() and
    // accept() return without doing anything.
    if (!_state.snapshot())
        return std::nullopt;
    return _state.snapshot()->profile.id().toUpper();
}

QList<WatchParty> WatchCenter::invites() const
{
    QList<WatchParty> list;
    // Walked backwards, so the party listed last comes first: A, B, C gives C, B, A.
    for (auto it = _parties.crbegin(); it != _parties.crend(); ++it) {
        if (it->me != QLatin1String("invited") || _dismissed.contains(it->id))
            continue;
        if (_room && _room->party().id == it->id)
            continue;
        list.append(*it);
    }
    return list;
}

bool WatchCenter::isHost(const WatchRoom &room) const
{
    const std::optional<QString> mine = me();
    return mine && room.party().host.compare(*mine, Qt::CaseInsensitive) == 0;
}

void WatchCenter::_onState()
{
    const std::optional<Snapshot> &snapshot = _state.snapshot();
    // The same reply object notified again counts once.
    if (snapshot && _lastSnapshot && &snapshot->json() == &_lastSnapshot->json())
        return;
    // Nothing before and nothing now is no change. Losing an earlier snapshot does go on, and
    // clears the party list.
    if (!snapshot && !_lastSnapshot)
        return;
    _lastSnapshot = snapshot;
    _parties = snapshot ? snapshot->watchParties : QList<WatchParty>();
    bool missing = false;
    // Absence counts only against a live room and a present snapshot; any other case resets the
    // count below.
    if (_room && _room->status() == RoomStatus::live && snapshot) {
        missing = true;
        for (const WatchParty &party : std::as_const(_parties))
            missing = missing && party.id != _room->party().id;
    }
    if (missing) {
        ++_missed;
        // Both limits must be met. For a room opened at second 100 and missing at 105, 110 and
        // 125, the count is 1, 2, 3, and only the last closes it, since 10 is not over 20 but 25
        // is.
        if (_missed >= closeAfterSnapshots && _clock.now() - _openedAt > closeAfterSeconds) {
            _closeEnded();
            return;
        }
    } else {
        _missed = 0;
    }
    _notify();
}

QCoro::Task<void> WatchCenter::_closeEnded()
{
    if (!_room)
        co_return;
    const LifetimeGuard::Token alive = _lifetime.token();
    co_await setFloating(false);
    // The room may have been dropped by another call while the window was changing, so it is
    // checked again along with the lifetime.
    if (!alive.alive() || !_room)
        co_return;
    // Taken out of the member first, so listeners already see no room and a second call finds
    // nothing to leave. The local pointer keeps the room alive until its leave() is done.
    const std::shared_ptr<WatchRoom> room = std::exchange(_room, nullptr);
    _missed = 0;
    _error = everyoneLeft();
    _notify();
    co_await room->leave();
}

// The action is held by reference across the co_await, so the caller has to keep the function
// object alive; callers here use a named local in their own coroutine frame.
QCoro::Task<void> WatchCenter::_run(const std::function<QCoro::Task<void>()> &action)
{
    const LifetimeGuard::Token alive = _lifetime.token();
    _busy = true;
    _error.reset();
    _notify();
    try {
        co_await action();
    } catch (const ZqFailure &failure) {
        // A ZqFailure brings its own message; any other exception is shown as the general text.
        if (alive.alive())
            _error = failure.message();
    } catch (...) {
        if (alive.alive())
            _error = didNotWork();
    }
    if (!alive.alive())
        co_return;
    _busy = false;
    _notify();
}

QCoro::Task<void> WatchCenter::start(Profile friendProfile)
{
    QList<Profile> friends;
    friends.append(friendProfile);
    co_await startWith(friends, false);
}

QCoro::Task<void> WatchCenter::startWith(QList<Profile> friends, bool camera)
{
    const std::shared_ptr<RelayClient> relay = _relay();
    const std::optional<QString> mine = me();
    if (!relay || !mine || _busy || friends.isEmpty())
        co_return;
    // With a room open the friends join that party, one finished invitation after another, and the
    // camera choice plays no part.
    if (_room) {
        for (const Profile &profile : friends)
            co_await invite(profile);
        co_return;
    }
    // Named, not a temporary: GCC 12 destroys temporaries of a co_await expression twice.
    const std::function<QCoro::Task<void>()> action = [this, relay, mine, friends, camera]() -> QCoro::Task<void> {
        // The identifier is made here so that the new party can be picked out of the relay's whole
        // list by an exact match.
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        QStringList ids;
        for (const Profile &profile : friends)
            ids.append(profile.id());
        const LifetimeGuard::Token alive = _lifetime.token();
        const QList<WatchParty> parties = co_await relay->startWatchParty(ids, id);
        if (!alive.alive())
            co_return;
        _parties = parties;
        std::optional<WatchParty> started;
        for (const WatchParty &party : parties)
            if (party.id == id)
                started = party;
        // Caught in _run(), which shows didNotWork() instead of this text.
        if (!started)
            throw std::runtime_error("the new party is not in the list");
        co_await _open(*started, relay, *mine, camera);
    };
    co_await _run(action);
}

QCoro::Task<void> WatchCenter::invite(Profile friendProfile)
{
    const std::shared_ptr<RelayClient> relay = _relay();
    if (!relay || !_room)
        co_return;
    const QString partyId = _room->party().id;
    const std::function<QCoro::Task<void>()> action = [this, relay, partyId, friendProfile]() -> QCoro::Task<void> {
        const LifetimeGuard::Token alive = _lifetime.token();
        const QStringList invited{friendProfile.id()};
        const QList<WatchParty> parties = co_await relay->inviteToWatchParty(partyId, invited);
        if (alive.alive())
            _parties = parties;
    };
    co_await _run(action);
}

QCoro::Task<void> WatchCenter::accept(WatchParty party, bool camera)
{
    const std::shared_ptr<RelayClient> relay = _relay();
    const std::optional<QString> mine = me();
    if (!relay || !mine || _busy)
        co_return;
    const LifetimeGuard::Token alive = _lifetime.token();
    // The center holds one room at a time, so the old one is left before the answer is sent.
    if (_room)
        co_await leave();
    if (!alive.alive())
        co_return;
    const std::function<QCoro::Task<void>()> action = [this, relay, mine, party, camera]() -> QCoro::Task<void> {
        const LifetimeGuard::Token alive = _lifetime.token();
        const QString join = QStringLiteral("join");
        const QList<WatchParty> parties = co_await relay->answerWatchParty(party.id, join);
        if (!alive.alive())
            co_return;
        _parties = parties;
        // The relay's fresh entry is preferred; the party as passed in serves when the reply does
        // not list it.
        WatchParty chosen = party;
        for (const WatchParty &listed : parties)
            if (listed.id == party.id)
                chosen = listed;
        co_await _open(chosen, relay, *mine, camera);
    };
    co_await _run(action);
}

QCoro::Task<void> WatchCenter::decline(WatchParty party)
{
    // Dismissed before the relay hears of it, and never taken out of the set again, so the
    // invitation stays hidden even if the answer fails or later lists still carry it.
    _dismissed.insert(party.id);
    _notify();
    if (const std::shared_ptr<RelayClient> relay = _relay()) {
        try {
            const QString answer = QStringLiteral("decline");
            co_await relay->answerWatchParty(party.id, answer);
        } catch (...) {
            // Hidden here all the same.
        }
    }
}

QCoro::Task<void> WatchCenter::leave(bool forEveryone)
{
    if (!_room)
        co_return;
    const LifetimeGuard::Token alive = _lifetime.token();
    co_await setFloating(false);
    if (!alive.alive() || !_room)
        co_return;
    const std::shared_ptr<WatchRoom> room = std::exchange(_room, nullptr);
    _missed = 0;
    _notify();
    co_await room->leave(forEveryone);
}

QCoro::Task<void> WatchCenter::_open(WatchParty party, std::shared_ptr<RelayClient> relay, QString me, bool camera)
{
    const LifetimeGuard::Token alive = _lifetime.token();
    if (_openApp)
        co_await _openApp();
    if (!alive.alive())
        co_return;
    const std::shared_ptr<WatchRoom> room = _factory(party, me, relay);
    // Published before enter(), so the room can be shown while it is still connecting. The time
    // and the count start afresh, or the previous room's would count towards closing this one.
    _room = room;
    _openedAt = _clock.now();
    _missed = 0;
    _notify();
    co_await room->enter(camera);
    if (!alive.alive() || room->status() != RoomStatus::failed)
        co_return;
    _error = room->statusText();
    // Another room may have taken this one's place during enter(); only the failed one is dropped.
    if (_room == room)
        _room.reset();
    _notify();
    co_await room->leave();
}

QCoro::Task<void> WatchCenter::setFloating(bool on)
{
    if (on == _floating || !_floatingSwitch)
        co_return;
    // Set before waiting, so a repeated call with the same value returns at once.
    _floating = on;
    _notify();
    try {
        co_await _floatingSwitch(on);
    } catch (...) {
        // The flag stays as asked.
    }
}

void WatchCenter::clearError()
{
    _error.reset();
    _notify();
}

void WatchCenter::dispose()
{
    disconnect(_listening);
    // The room is passed as a parameter because parameters are copied into the coroutine frame,
    // while a capture would die with the temporary lambda. Nobody waits for the leave to finish.
    if (const std::shared_ptr<WatchRoom> room = std::exchange(_room, nullptr))
        [](std::shared_ptr<WatchRoom> leaving) -> QCoro::Task<void> { co_await leaving->leave(); }(room);
    _disposed = true;
}

} // namespace zq
