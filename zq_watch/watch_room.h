/*
 * Declares the object a view holds for one party. It owns the channel, the call and the players
 * and drives them from the user's actions; the getters show the present state, and changed() says
 * when to read them again. enter() comes first and sets everything running, leave() ends it for
 * good, and the other actions belong in between. Members that start with an underscore are the
 * state those steps share.
 */
#pragma once

#include "zq_api/watch_party.h"
#include "zq_core/lifetime_guard.h"
#include "zq_core/timers.h"
#include "zq_watch/browser_action.h"
#include "zq_watch/clock.h"
#include "zq_watch/messages.h"
#include "zq_watch/sync.h"
#include "zq_watch/watch_event.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace zq {

class BrowserPlayer;
class RelayClient;
class RoomPlayer;
class WatchLink;
class WatchPlayer;
class WebRtcCall;

// Starts as joining and becomes live or failed when enter() ends. left is final: enter() checks
// for it after its waits and does not overwrite it.
enum class RoomStatus { joining, live, failed, left };

// One reaction on screen.
struct FloatingReaction {
    // Tells equal reactions apart, so that a timer removes just the one it was started for.
    int serial = 0;
    QString from;
    QString emoji;
};

// A member's microphone, camera and screen flags.
struct AvFlags {
    bool cam = false;
    // A member who has not sent flags yet counts as having the microphone on and the camera and
    // screen off.
    bool mic = true;
    bool screen = false;
};

// One open party on this computer, from entering it until leaving: the server clock, the party's
// channel, the sync engine, the call and the players, and the user's actions turned into sync
// messages. Member identifiers are upper-cased throughout, the form the channel carries.
class WatchRoom : public QObject {
    Q_OBJECT
public:
    // The oldest reaction is dropped when a new one would exceed this number.
    static constexpr int reactionLimit = 30;
    static constexpr double reactionSeconds = 2.6;
    static constexpr double tickSeconds = 1.0;
    static constexpr double duckSeconds = 0.4;
    // A share of the full loudness, which is 1.0.
    static constexpr double duckLevel = 0.35;
    static constexpr double voiceLevel = 0.04;
    // Three steps of the duck timer, which runs every 400 ms, so one quiet measurement does not
    // raise the film again.
    static constexpr qint64 voiceHoldMs = 1200;
    static constexpr qint64 browserSeekSlack = 2000;

    static QString couldNotOpen() { return QStringLiteral("Could not open the Couch. Check your connection and try again."); }

    // The browser player may be null, and streams are then not available here. The call and the
    // video player must be there, as they are used without a test. The timers are held by
    // reference and have to outlive the room, whose destructor still cancels through them.
    WatchRoom(WatchParty party, QString me, std::shared_ptr<RelayClient> relay, std::unique_ptr<WatchLink> link,
              std::unique_ptr<WebRtcCall> call, std::unique_ptr<RoomPlayer> videoPlayer, std::unique_ptr<BrowserPlayer> browserPlayer,
              const Clock &clock, Timers &timers, QObject *parent = nullptr);
    // Defined in the .cpp, where the classes declared only by name above are complete; the unique
    // pointers need that to delete them.
    ~WatchRoom() override;

    // Joins the party; ends live, or failed with statusText set. Never fails.
    QCoro::Task<void> enter(bool camera);
    // Leaves once: the second call does nothing.
    QCoro::Task<void> leave(bool forEveryone = false);

    // Each answers an error text for the user, or none on success.
    QCoro::Task<std::optional<QString>> chooseFile(QString path, QString title);
    // Loads the user's own copy of the file the party has already chosen, without choosing anew
    // for the others.
    QCoro::Task<std::optional<QString>> pickMyCopy(QString path);
    QCoro::Task<std::optional<QString>> chooseLink(QString text);
    QCoro::Task<std::optional<QString>> chooseStream();
    void chooseCountdown(const QString &title);
    QCoro::Task<void> countdown(qint64 start);
    QCoro::Task<void> openInBrowser();

    QCoro::Task<void> togglePlay();
    QCoro::Task<void> seek(qint64 position);
    // The delta is in milliseconds from the current position; a negative one goes back.
    QCoro::Task<void> skip(qint64 delta);
    void react(const QString &emoji);
    QCoro::Task<void> setCam(bool on);
    QCoro::Task<void> setMic(bool on);
    QCoro::Task<std::optional<QString>> shareScreen(QString source);
    QCoro::Task<void> stopSharing();

    const WatchParty &party() const { return _party; }
    const QString &me() const { return _me; }
    RoomStatus status() const { return _status; }
    const std::optional<QString> &statusText() const { return _statusText; }
    const QMap<QString, qint64> &presence() const { return _presence; }
    const QList<FloatingReaction> &reactions() const { return _reactions; }
    bool needsMyCopy() const { return _needsMyCopy; }
    bool lengthDiffers() const { return _lengthDiffers; }
    // The absolute path or the link last given to the video player, or none after another member's
    // choice took its place.
    const std::optional<QString> &loadedSource() const { return _loadedSource; }
    bool ducked() const { return _ducked; }
    const std::optional<Playback> &playback() const { return _sync.playback(); }
    const std::optional<WatchMedia> &media() const { return _sync.media(); }
    bool playing() const;
    RoomPlayer *player() const;
    RoomPlayer *videoPlayer() const;
    BrowserPlayer *browserPlayer() const { return _browser.get(); }
    // The player the engine drives at the moment, or null for none.
    WatchPlayer *attached() const { return _attached; }
    qint64 position() const;
    std::optional<qint64> duration() const;
    qint64 countdownLeft() const { return _sync.countdownLeft(); }
    QStringList people() const;
    // people() always includes the user, so one entry means nobody else is here.
    bool alone() const { return people().size() == 1; }
    std::optional<QString> sharer() const;
    AvFlags avOf(const QString &id) const;
    WebRtcCall *call() const { return _call.get(); }
    const ServerClock &clock() const { return _clock; }
    // Whether the tick or the duck timer runs.
    bool timersRunning() const { return _tick != 0 || _duck != 0; }

    // The title of a chosen link: its last path segment, decoded, without a short extension.
    static QString linkTitle(const QString &link);

signals:
    // Carries no detail; a listener reads whichever getters it needs.
    void changed();

private:
    void _notify();
    bool _gone() const { return _status == RoomStatus::left; }
    void _onEvent(const WatchEvent &event);
    void _onPresence(const QMap<QString, qint64> &reported);
    void _onBrowserAction(const BrowserAction &action);
    void _shareMine();
    void _reattach();
    void _attach(WatchPlayer *player);
    void _detach();
    QCoro::Task<void> _loadLink(QString url);
    QCoro::Task<std::optional<QString>> _loadFile(QString path);
    QCoro::Task<void> _duckStep();
    void _stopTimers();
    void _unsubscribe();

    // The order of these members matters: they are built from top to bottom, and _sync at the end
    // uses _me and _clock. They are destroyed in reverse, so _sync goes before the link its
    // messages are sent through.
    WatchParty _party;
    QString _me;
    std::shared_ptr<RelayClient> _relay;
    std::unique_ptr<WatchLink> _link;
    std::unique_ptr<WebRtcCall> _call;
    std::unique_ptr<RoomPlayer> _video;
    std::unique_ptr<BrowserPlayer> _browser;
    Timers &_timers;
    ServerClock _clock;
    WatchSync _sync;

    RoomStatus _status = RoomStatus::joining;
    // Holds the reason after a failed join, or the link's current trouble in a live room.
    std::optional<QString> _statusText;
    QMap<QString, qint64> _presence;
    // Flags of the other members by identifier; the user's own are read from the call.
    QMap<QString, AvFlags> _av;
    QList<FloatingReaction> _reactions;
    int _serial = 0;
    QSet<Timers::Id> _reactionTimers;
    // True while the party's file is not loaded on this computer; _reattach() then keeps the
    // player from the engine.
    bool _needsMyCopy = false;
    bool _lengthDiffers = false;
    std::optional<QString> _loadedSource;
    bool _ducked = false;
    bool _ducking = false;
    // In local clock time, as only the time elapsed since then matters.
    qint64 _lastVoice = 0;
    // Not owned. It mirrors what was last given to _sync, so it is changed only together with the
    // engine, in _attach(), _detach() and at the end of leave().
    WatchPlayer *_attached = nullptr;
    QList<QMetaObject::Connection> _subscriptions;
    Timers::Id _tick = 0;
    Timers::Id _duck = 0;
    LifetimeGuard _lifetime;
};

} // namespace zq
