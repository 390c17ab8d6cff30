#pragma once

#include "zq_api/snapshot.h"
#include "zq_api/watch_party.h"
#include "zq_core/lifetime_guard.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zq {

class AppState;
class BrowserBridge;
class Clock;
class Profile;
class RelayClient;
class WatchRoom;

// Makes the room of one opened party: (party, my member identifier, the relay client). Never fails.
using RoomFactory = std::function<std::shared_ptr<WatchRoom>(const WatchParty &party, const QString &me,
                                                              std::shared_ptr<RelayClient> relay)>;

// The app-wide controller of the Couch: invitations from the relay's party list, starting,
// inviting, accepting and declining, the one open room, noticing that everybody else has gone, and
// the floating window while a party runs.
class WatchCenter : public QObject {
    Q_OBJECT
public:
    using FloatingSwitch = std::function<QCoro::Task<void>(bool on)>;
    using OpenApp = std::function<QCoro::Task<void>()>;

    // The room must be this old, and missing from this many fresh snapshots in a row, before the
    // center believes the others have gone.
    static constexpr double closeAfterSeconds = 20.0;
    static constexpr int closeAfterSnapshots = 2;

    static QString everyoneLeft() { return QStringLiteral("Everyone has left the Couch."); }
    static QString didNotWork() { return QStringLiteral("That did not work. Please try again."); }

    WatchCenter(BrowserBridge *bridge, FloatingSwitch floatingSwitch, RoomFactory factory, OpenApp openApp, AppState &state,
                const Clock &clock, QObject *parent = nullptr);
    ~WatchCenter() override;

    QList<WatchParty> invites() const;
    bool isHost(const WatchRoom &room) const;
    // My member identifier: the own profile's id, upper-cased as the channel carries it.
    std::optional<QString> me() const;

    QCoro::Task<void> start(Profile friendProfile);
    QCoro::Task<void> startWith(QList<Profile> friends, bool camera = false);
    QCoro::Task<void> invite(Profile friendProfile);
    QCoro::Task<void> accept(WatchParty party, bool camera = false);
    QCoro::Task<void> decline(WatchParty party);
    QCoro::Task<void> leave(bool forEveryone = false);
    QCoro::Task<void> setFloating(bool on);
    void clearError();
    void dispose();

    WatchRoom *room() const { return _room.get(); }
    bool busy() const { return _busy; }
    const std::optional<QString> &error() const { return _error; }
    bool floating() const { return _floating; }
    const QList<WatchParty> &parties() const { return _parties; }
    BrowserBridge *bridge() const { return _bridge; }
    bool hasFloatingSwitch() const { return bool(_floatingSwitch); }
    int missed() const { return _missed; }

signals:
    void changed();

private:
    void _onState();
    QCoro::Task<void> _closeEnded();
    QCoro::Task<void> _run(const std::function<QCoro::Task<void>()> &action);
    QCoro::Task<void> _open(WatchParty party, std::shared_ptr<RelayClient> relay, QString me, bool camera);
    std::shared_ptr<RelayClient> _relay() const;
    void _notify();

    BrowserBridge *_bridge;
    FloatingSwitch _floatingSwitch;
    RoomFactory _factory;
    OpenApp _openApp;
    AppState &_state;
    const Clock &_clock;
    bool _floating = false;
    std::shared_ptr<WatchRoom> _room;
    bool _busy = false;
    std::optional<QString> _error;
    QSet<QString> _dismissed;
    QList<WatchParty> _parties;
    std::optional<Snapshot> _lastSnapshot;
    int _missed = 0;
    double _openedAt = 0;
    bool _disposed = false;
    QMetaObject::Connection _listening;
    LifetimeGuard _lifetime;
};

} // namespace zq
