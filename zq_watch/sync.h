#pragma once

#include "zq_core/lifetime_guard.h"
#include "zq_core/ordered_json.h"
#include "zq_watch/clock.h"
#include "zq_watch/messages.h"
#include "zq_watch/watch_event.h"
#include "zq_watch/watch_player.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace zq {

// The shared state of one party on this computer: the newest media and playback records, the
// messages that keep them equal on every member's computer, the leader who re-announces them, and
// the correction that keeps the attached player in step. It knows nothing of the network: `send`
// carries each message to the other members, and the owner feeds it every message and presence.
//
// Member identifiers are upper-cased here, so ordering, the leader and the call direction agree on
// every computer whatever case the relay uses.
class WatchSync : public QObject {
    Q_OBJECT
public:
    using Send = std::function<void(const OrderedJson &message)>;

    // A playing player is corrected past this drift.
    static constexpr qint64 driftTolerance = 800;
    // The leader announces both records at least this often.
    static constexpr qint64 announceInterval = 10000;

    WatchSync(const ServerClock &clock, QString me, Send send, QObject *parent = nullptr);
    ~WatchSync() override;

    const QString &me() const { return _me; }
    const std::optional<Playback> &playback() const { return _playback; }
    const std::optional<WatchMedia> &media() const { return _media; }
    const QMap<QString, qint64> &present() const { return _present; }
    WatchPlayer *player() const { return _player; }
    bool closed() const { return _closed; }

    // One incoming message; completes when the correction it caused is done.
    QCoro::Task<void> receive(QJsonObject message);
    // "hello", once the member's channel is open.
    void start();
    // "bye".
    void leave();
    void shareAv(bool cam, bool mic, bool screen);
    void signal(const QString &to, const QJsonObject &data);
    // Ignored unless it is one of the six reactions; my own shows through the Reaction event.
    void react(const QString &emoji);

    QCoro::Task<void> play();
    QCoro::Task<void> pause();
    QCoro::Task<void> seek(qint64 position);
    // Plays together from `start` 4 s from now on the server clock.
    QCoro::Task<void> countdown(qint64 start);
    // The time left before a count-down starts playback; zero otherwise.
    qint64 countdownLeft() const;
    // A new media record, shared at once; playback goes to paused at 0 without waiting.
    WatchMedia choose(const QString &kind, const QString &title, std::optional<qint64> duration = std::nullopt,
                      std::optional<QString> url = std::nullopt);

    // Attaches the player and corrects it at once.
    QCoro::Task<void> attach(WatchPlayer *player);
    // Forgets the player without touching it.
    void detach() { _player = nullptr; }

    // The whole presence (member → since, mine included); departures raise PeerLeft.
    void setPresent(const QMap<QString, qint64> &present);
    bool isLeader() const;
    // The periodic step, every second.
    QCoro::Task<void> tick();
    // For good: nothing is sent, raised, received or corrected afterwards.
    void close();

signals:
    // Delivered on the event loop after the step that raised it, in order.
    void raised(const zq::WatchEvent &event);

private:
    QCoro::Task<void> change(bool playing, qint64 pos, qint64 at);
    QCoro::Task<void> correct(bool forced);
    qint64 currentPosition() const;
    void noteSeq(qint64 seq);
    void announce();
    void broadcast(OrderedJson message);
    void raise(WatchEvent event);
    void deliver();

    const ServerClock &_clock;
    QString _me;
    Send _send;
    std::optional<Playback> _playback;
    std::optional<WatchMedia> _media;
    WatchPlayer *_player = nullptr;
    QMap<QString, qint64> _present;
    qint64 _seq = 0;
    qint64 _lastAnnounce = 0;
    bool _applying = false;
    qint64 _lastSeek = 0;
    bool _closed = false;
    QList<WatchEvent> _pending;
    bool _deliveryPosted = false;
    LifetimeGuard _lifetime;
};

} // namespace zq
