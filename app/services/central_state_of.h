/*
 * Adapts a concrete state object to the `CentralState` interface by forwarding calls to the object
 * it refers to, which it does not own. Listeners are plain functions turned into Qt connections on
 * `changed()`. The hash maps each id handed out to its connection, so a single listener can be
 * ended by id and the destructor ends those still left.
 */
#pragma once

#include "app/services/central_state.h"

#include <QHash>
#include <QObject>

#include <type_traits>
#include <utility>

namespace zq {

// CentralState over the central state's own class: main writes `CentralStateOf<AppState> central(appState);`
// and hands `central` to the services. `State` is a QObject with a `changed()` signal, `phase()` (an enum
// with `ready`), `busy()`, `snapshot()`, `friends()`, `displayName`, `conversation`, `catalogue()`, `send`,
// `remindFriend`, `friendReminders` and `reminderDone`, as AppState has them.
template <typename State>
class CentralStateOf final : public CentralState {
public:
    explicit CentralStateOf(State &state) : _state(state) {}
    ~CentralStateOf() override
    {
        for (const QMetaObject::Connection &connection : std::as_const(_connections))
            QObject::disconnect(connection);
    }
    // A copy would hold the same connections, and the first of the two destroyed would cut off the
    // other's listeners.
    CentralStateOf(const CentralStateOf &) = delete;
    CentralStateOf &operator=(const CentralStateOf &) = delete;

    ListenerId addListener(std::function<void()> listener) override
    {
        // The first id is 1, which leaves 0 free to mean "no listener", as `ReminderCenter` uses
        // it.
        const ListenerId id = ++_nextId;
        // `_state` is also the context object, so Qt drops the connection by itself when the state
        // is destroyed.
        _connections.insert(id, QObject::connect(&_state, &State::changed, &_state, std::move(listener)));
        return id;
    }
    // For an id that is unknown or already removed, `take` yields an empty connection, and
    // disconnecting that does nothing.
    void removeListener(ListenerId id) override { QObject::disconnect(_connections.take(id)); }

    // The enum type is deduced from `phase()`, so this header need not name it.
    bool ready() const override
    {
        using PhaseType = std::remove_cvref_t<decltype(_state.phase())>;
        return _state.phase() == PhaseType::ready;
    }
    bool busy() const override { return _state.busy(); }
    const std::optional<Snapshot> &snapshot() const override { return _state.snapshot(); }
    QList<Profile> friends() const override { return _state.friends(); }
    QString displayName(const Profile &profile) const override { return _state.displayName(profile); }
    QList<Moment> conversation(const Profile &friendProfile) const override { return _state.conversation(friendProfile); }
    const Catalogue &catalogue() const override { return _state.catalogue(); }

    QCoro::Task<bool> send(Profile friendProfile, Gesture gesture, QString text, std::optional<Spark> spark) override
    {
        return _state.send(std::move(friendProfile), std::move(gesture), std::move(text), std::move(spark));
    }
    QCoro::Task<std::optional<QString>> remindFriend(Profile friendProfile, QDateTime at, QString text,
                                                     QString announcement) override
    {
        return _state.remindFriend(std::move(friendProfile), std::move(at), std::move(text), std::move(announcement));
    }
    QCoro::Task<QList<FriendReminder>> friendReminders() override { return _state.friendReminders(); }
    QCoro::Task<void> reminderDone(QString id) override { return _state.reminderDone(std::move(id)); }

private:
    State &_state;
    ListenerId _nextId = 0;
    QHash<ListenerId, QMetaObject::Connection> _connections;
};

} // namespace zq
