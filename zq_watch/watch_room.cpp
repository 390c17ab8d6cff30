/*
 * Carries a user through one watch party: joining measures the server clock, starts the call,
 * opens the channel and starts the sync engine, in that order. Incoming messages go from the link
 * to _sync, which raises events that _onEvent turns into changes of the call, the flags, the
 * reactions and the players. User actions go the other way, through _sync and out over the link.
 * Before members are used again after a wait, a lifetime token is checked, because the room may
 * have been destroyed meanwhile; _gone() tells that leave() has begun.
 */
#include "zq_watch/watch_room.h"

#include "zq_api/failure.h"
#include "zq_api/relay_client.h"
#include "zq_core/failure_text.h"
#include "zq_watch/browser_bridge.h"
#include "zq_watch/browser_player.h"
#include "zq_watch/room_player.h"
#include "zq_watch/watch_link.h"
#include "zq_watch/watch_log.h"
#include "zq_watch/web_rtc_call.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <cstdlib>

namespace zq {

namespace {

const QString fileFailed = QStringLiteral("This file could not be played.");
const QString notALink = QStringLiteral("Paste a full https:// link to a video.");
const QString linkFailed = QStringLiteral("This link did not play. It needs to be a direct link to a video.");
const QString noExtension = QStringLiteral("Add the Vimbo Zorli extension to Chrome or Edge first.");
const QString noFilm = QStringLiteral("Open the film in your browser and press play once, then try again.");

// A file on this computer; links never pass as files, so the player gets only files and https links.
std::optional<QString> localFile(const QString &path)
{
    const QUrl url(path);
    const QString local = url.isLocalFile() ? url.toLocalFile() : path;
    // A Windows path such as C:/film.mp4 parses as a URL with the one-letter scheme "c", so
    // schemes of one letter still count as paths. A text with the scheme "https" has five letters
    // and is turned away; a file URL was already converted to a path above.
    if (local.isEmpty() || (!url.isLocalFile() && !url.scheme().isEmpty() && url.scheme().size() > 1))
        return std::nullopt;
    const QFileInfo info(local);
    if (!info.isFile())
        return std::nullopt;
    return info.absoluteFilePath();
}

} // namespace

// _me is upper-cased here because member identifiers are later compared with it as they stand.
// _sync is given _clock and _me, so both must be declared before it in the class. Its outgoing
// messages go to the link through the lambda.
WatchRoom::WatchRoom(WatchParty party, QString me, std::shared_ptr<RelayClient> relay, std::unique_ptr<WatchLink> link,
                     std::unique_ptr<WebRtcCall> call, std::unique_ptr<RoomPlayer> videoPlayer,
                     std::unique_ptr<BrowserPlayer> browserPlayer, const Clock &clock, Timers &timers, QObject *parent)
    : QObject(parent), _party(std::move(party)), _me(me.toUpper()), _relay(std::move(relay)), _link(std::move(link)),
      _call(std::move(call)), _video(std::move(videoPlayer)), _browser(std::move(browserPlayer)), _timers(timers), _clock(clock),
      _sync(_clock, _me, [this](const OrderedJson &message) {
          if (_link)
              _link->send(message);
      })
{
}

WatchRoom::~WatchRoom()
{
    // The lifetime ends first, so a coroutine that resumes from now on sees a dead token and
    // leaves the members alone. Timers and connections go next, as their callbacks capture this.
    // The relay is told nothing here; only leave() does that.
    _lifetime.end();
    _stopTimers();
    _unsubscribe();
}

void WatchRoom::_notify()
{
    emit changed();
}

// ---- entering and leaving ---------------------------------------------------------------------

QCoro::Task<void> WatchRoom::enter(bool camera)
{
    const LifetimeGuard::Token alive = _lifetime.token();
    try {
        QList<ClockSample> samples;
        WatchIceReply last;
        // Three round trips give three clock samples for calibrate(). Only the last reply is kept
        // beyond the loop, for the ICE servers the call is started with.
        for (int i = 0; i < 3; ++i) {
            last = co_await _relay->watchIce();
            if (!alive.alive() || _gone())
                co_return;
            // The local time is read after the wait, so it marks the moment the reply arrived.
            samples.append(ClockSample::fromIce(last, _clock.local()));
        }
        // The clock has to be calibrated before the presence below is stamped with now() and
        // before the engine starts.
        _clock.calibrate(samples);

        // Connected before the call and the channel start, so nothing they report while starting
        // is missed. The connections are remembered so that leave() can cut them while the room
        // object lives on.
        _subscriptions.append(connect(&_sync, &WatchSync::raised, this, [this](const WatchEvent &event) { _onEvent(event); }));
        _call->setSignal([this](const QString &member, const QJsonObject &payload) {
            if (!_gone())
                _sync.signal(member, payload);
        });
        _subscriptions.append(connect(_call.get(), &WebRtcCall::changed, this, [this] { _notify(); }));
        _subscriptions.append(_video->watch(this, [this] { _reattach(); }));
        if (_browser) {
            _subscriptions.append(_browser->watch(this, [this] { _reattach(); }));
            _subscriptions.append(connect(&_browser->bridge(), &BrowserBridge::action, this,
                                          [this](const BrowserAction &action) { _onBrowserAction(action); }));
        }

        QList<QVariantMap> servers;
        for (const QJsonObject &server : last.ice.iceServers)
            servers.append(server.toVariantMap());
        // The result is not looked at: start() answers false when a microphone or camera is
        // missing, and the room is joined all the same. Waiting here means _shareMine() below
        // reports the devices that really opened.
        co_await _call->start(camera, servers);
        if (!alive.alive() || _gone())
            co_return;

        // Named, not temporaries: GCC 12 destroys temporaries of a co_await expression twice.
        const QString channel = QStringLiteral("watch:") + _party.id;
        const QJsonObject presence{{QStringLiteral("id"), _me}, {QStringLiteral("since"), _clock.now()}};
        // The _gone() test matters because leave() marks the room as left and then waits for the
        // relay while the link is still open, so messages can still arrive in between.
        WatchLink::MessageCallback onMessage = [this](const QJsonObject &message) {
            if (!_gone())
                _sync.receive(message);
        };
        WatchLink::PresenceCallback onPresence = [this](const QMap<QString, qint64> &present) {
            if (!_gone())
                _onPresence(present);
        };
        WatchLink::StatusCallback onStatus = [this](const QString &line) {
            if (_gone())
                return;
            // An empty line: the trouble it reported is over.
            _statusText = line.isEmpty() ? std::nullopt : std::optional<QString>(line);
            _notify();
        };
        co_await _link->open(channel, presence, std::move(onMessage), std::move(onPresence), std::move(onStatus));
        if (!alive.alive() || _gone())
            co_return;

        // The engine starts only once the channel has been joined, since its messages travel over
        // that link. The own device flags follow so that members already present learn them.
        _sync.start();
        _shareMine();
        _tick = _timers.periodic(tickSeconds, [this] {
            const LifetimeGuard::Token alive = _lifetime.token();
            // The coroutine lambda gets the room and the token as parameters, not as captures.
            // Parameters are copied into the coroutine frame, while captures would die with the
            // temporary lambda at the end of the statement, before the tick has finished.
            [](WatchRoom *room, LifetimeGuard::Token alive) -> QCoro::Task<void> {
                co_await room->_sync.tick();
                if (alive.alive() && !room->_gone())
                    room->_notify();
            }(this, alive);
        });
        if (_browser)
            _duck = _timers.periodic(duckSeconds, [this] { _duckStep(); });
        _status = RoomStatus::live;
        qCInfo(zqWatch) << "watch: in the room";
    } catch (const ZqFailure &failure) {
        // A join that fails after leave() has begun must not turn the status from left to failed.
        if (!alive.alive() || _gone())
            co_return;
        qCWarning(zqWatch).noquote() << "watch: could not join the room:" << failure.message();
        _status = RoomStatus::failed;
        _statusText = failure.message();
    } catch (...) {
        if (!alive.alive() || _gone())
            co_return;
        qCWarning(zqWatch).noquote() << "watch: could not join the room:" << failureText();
        _status = RoomStatus::failed;
        _statusText = couldNotOpen();
    }
    _notify();
}

QCoro::Task<void> WatchRoom::leave(bool forEveryone)
{
    // The status becomes left before the first wait. That makes a second call return here and
    // silences the callbacks guarded by _gone() while the shutdown is still running.
    if (_gone())
        co_return;
    const LifetimeGuard::Token alive = _lifetime.token();
    _status = RoomStatus::left;
    _stopTimers();
    // The browser tab would stay quiet after the party if its full loudness were not restored
    // here; the timer that would have done it has just been stopped.
    if (_ducked && _browser)
        _browser->bridge().duck(1.0);
    _ducked = false;
    // Done while the link is still open, so whatever the engine sends on leaving can go out.
    _sync.leave();
    try {
        const QString leaving = QStringLiteral("leave");
        if (forEveryone)
            co_await _relay->endWatchParty(_party.id);
        else
            co_await _relay->answerWatchParty(_party.id, leaving);
    } catch (...) {
        // The room shuts down whatever the relay says.
        qCWarning(zqWatch).noquote() << "watch: the relay did not take the leaving:" << failureText();
    }
    if (!alive.alive())
        co_return;
    // The room stops listening before the call closes, because closing makes the call emit
    // changed() for each member it forgets. Clearing the signal function makes the call drop
    // further signalling instead of handing it to the engine.
    _unsubscribe();
    _call->setSignal({});
    co_await _link->close();
    if (!alive.alive())
        co_return;
    co_await _call->close();
    if (!alive.alive())
        co_return;
    _video->dispose();
    _sync.close();
    _attached = nullptr;
}

void WatchRoom::_stopTimers()
{
    _timers.cancel(_tick);
    _timers.cancel(_duck);
    // Zero stands for "no timer", which is what timersRunning() tests.
    _tick = 0;
    _duck = 0;
    for (Timers::Id id : std::as_const(_reactionTimers))
        _timers.cancel(id);
    _reactionTimers.clear();
}

void WatchRoom::_unsubscribe()
{
    for (const QMetaObject::Connection &connection : std::as_const(_subscriptions))
        disconnect(connection);
    _subscriptions.clear();
}

// ---- what the channel and the sync engine report ----------------------------------------------

void WatchRoom::_onPresence(const QMap<QString, qint64> &reported)
{
    QMap<QString, qint64> present;
    for (auto it = reported.begin(); it != reported.end(); ++it)
        present.insert(it.key().toUpper(), it.value());
    // The room itself counts as present even if the report leaves it out. Its earlier time is kept
    // where there is one, so repeated gaps do not move it.
    if (!present.contains(_me))
        present.insert(_me, _presence.contains(_me) ? _presence.value(_me) : _clock.now());
    // The new map is stored before the engine and the call are told, so code they trigger already
    // sees it; the old one lives on in "before" for the comparison.
    const QMap<QString, qint64> before = std::exchange(_presence, present);
    _sync.setPresent(present);
    for (auto it = present.begin(); it != present.end(); ++it) {
        if (it.key() == _me || before.contains(it.key()))
            continue;
        // A QCoro task starts running when it is created, so the meeting goes ahead although
        // nobody waits for the returned task. The flags are sent again because the newcomer was
        // not there for the earlier ones.
        _call->meet(it.key());
        _shareMine();
    }
    for (auto it = before.begin(); it != before.end(); ++it) {
        if (present.contains(it.key()))
            continue;
        _call->forget(it.key());
        _av.remove(it.key());
    }
    _notify();
}

void WatchRoom::_onEvent(const WatchEvent &event)
{
    if (_gone())
        return;
    if (const auto *left = std::get_if<PeerLeft>(&event)) {
        _call->forget(left->from);
        _av.remove(left->from);
        // Dropping the member from _presence as well lets a later report that names them count as
        // an arrival, so they are met again.
        _presence.remove(left->from);
    } else if (const auto *signal = std::get_if<CallSignal>(&event)) {
        _call->handle(signal->from, signal->data);
    } else if (const auto *flags = std::get_if<AvChanged>(&event)) {
        _av.insert(flags->from, AvFlags{flags->cam, flags->mic, flags->screen});
    } else if (const auto *reaction = std::get_if<Reaction>(&event)) {
        const int serial = _serial++;
        _reactions.append(FloatingReaction{serial, reaction->from, reaction->emoji});
        // Beyond reactionLimit the oldest reaction goes at once. Its timer still fires later and
        // then finds no entry with its serial, which does no harm.
        if (_reactions.size() > reactionLimit)
            _reactions.removeFirst();
        // The callback needs the identifier that singleShot() returns only after the callback was
        // built. The shared holder bridges that: it starts at 0 and is filled in by the
        // assignment.
        auto id = std::make_shared<Timers::Id>(0);
        *id = _timers.singleShot(reactionSeconds, [this, serial, id] {
            _reactionTimers.remove(*id);
            _reactions.removeIf([serial](const FloatingReaction &r) { return r.serial == serial; });
            _notify();
        });
        _reactionTimers.insert(*id);
    } else if (const auto *chosen = std::get_if<MediaChosen>(&event)) {
        const WatchMedia &m = chosen->media;
        const bool mine = m.by.compare(_me, Qt::CaseInsensitive) == 0;
        _lengthDiffers = false;
        // Another member's choice takes the player away from the engine first, so the old medium
        // is not driven on the new medium's timeline.
        if (!mine)
            _detach();
        if (m.isFile()) {
            // My own file with nothing of it loaded here (I came back, or this is another of my
            // computers) needs my copy as much as a friend's file does.
            const bool haveMine = mine && _loadedSource && !isPlayableLink(*_loadedSource);
            _needsMyCopy = !haveMine;
            if (!mine)
                _loadedSource.reset();
        } else if (m.kind == QLatin1String("link")) {
            // chooseLink() sets _loadedSource before it announces the link, so my own choice
            // coming back as an event does not load the same link a second time.
            if (m.url && m.url != _loadedSource) {
                _needsMyCopy = false;
                _loadLink(*m.url);
            }
        } else {
            _needsMyCopy = false;
            if (!mine)
                _loadedSource.reset();
            if (m.isStream())
                _reattach();
        }
    }
    _notify();
}

void WatchRoom::_onBrowserAction(const BrowserAction &action)
{
    // Actions in the tab count only while the party watches a stream and the engine is driving the
    // browser player. Play and pause below are passed on only if they would change the party's
    // state, so a tab that merely follows the party starts no new command.
    if (_gone() || !media() || !media()->isStream() || !_browser || _attached != _browser.get())
        return;
    if (action.action == QLatin1String("play")) {
        if (!playing())
            _sync.play();
    } else if (action.action == QLatin1String("pause")) {
        if (playing())
            _sync.pause();
    } else if (action.action == QLatin1String("seek")) {
        const qint64 shared = playback() ? playback()->positionAt(_clock.now()) : 0;
        // Small deviations are not treated as a seek. With the party at 60000 ms, a tab reporting
        // 61500 is off by 1500 and ignored, while 62500 is off by 2500 and moves everyone. Exactly
        // 2000 is still ignored.
        if (std::llabs(action.position - shared) > browserSeekSlack)
            _sync.seek(action.position);
    }
}

QCoro::Task<void> WatchRoom::_duckStep()
{
    if (_ducking || _gone() || !_browser || !_browser->bridge().connected() || !media() || !media()->isStream())
        co_return;
    const LifetimeGuard::Token alive = _lifetime.token();
    // The timer can fire again while the loudness is being measured; this flag makes such a step
    // return at once. It is cleared right after the wait, before the test for a room that was
    // left.
    _ducking = true;
    const double loudness = co_await _call->friendsLoudness();
    if (!alive.alive())
        co_return;
    _ducking = false;
    if (_gone())
        co_return;
    const qint64 now = _clock.local();
    if (loudness > voiceLevel)
        _lastVoice = now;
    // Keeps the film quiet through short pauses in speech. A voice last heard at 10000 holds it
    // down until 11199, and the first step at 11200 or later restores it. The bridge is called
    // only when the answer changes.
    const bool should = now - _lastVoice < voiceHoldMs;
    if (should != _ducked) {
        _ducked = should;
        _browser->bridge().duck(should ? duckLevel : 1.0);
    }
}

void WatchRoom::_shareMine()
{
    // avOf(_me) reads the call itself, so the flags sent are what the devices are doing and not
    // what the user asked for.
    const AvFlags mine = avOf(_me);
    _sync.shareAv(mine.cam, mine.mic, mine.screen);
}

// ---- players ----------------------------------------------------------------------------------

void WatchRoom::_attach(WatchPlayer *player)
{
    _attached = player;
    _sync.attach(player);
}

void WatchRoom::_detach()
{
    _sync.detach();
    _attached = nullptr;
}

void WatchRoom::_reattach()
{
    if (_gone())
        return;
    RoomPlayer *current = player();
    // A player is wanted only if it is ready, the party is not on a countdown, and what is loaded
    // here is the party's medium. A browser player that is no longer wanted is detached below; the
    // video player is left attached by this method.
    const bool wanted = current->ready() && !(media() && media()->isCountdown()) && !_needsMyCopy;
    if (wanted && _attached != current)
        _attach(current);
    else if (!wanted && _attached == current && current != _video.get())
        _detach();
    _notify();
}

QCoro::Task<void> WatchRoom::_loadLink(QString url)
{
    // Only https links reach the player, whoever chose them.
    if (!isPlayableLink(url))
        co_return;
    const LifetimeGuard::Token alive = _lifetime.token();
    // Remembered before the wait so that a newer choice can overwrite it. When an older load
    // finishes late, the comparison below no longer matches and the player is not attached for it.
    _loadedSource = url;
    _detach();
    co_await _video->load(url);
    if (!alive.alive() || _gone())
        co_return;
    if (_video->ready() && _loadedSource == url)
        _attach(_video.get());
    _notify();
}

QCoro::Task<std::optional<QString>> WatchRoom::_loadFile(QString path)
{
    const std::optional<QString> file = localFile(path);
    if (!file)
        co_return fileFailed;
    const LifetimeGuard::Token alive = _lifetime.token();
    // Loads without attaching; chooseFile() and pickMyCopy() attach after they have updated their
    // flags. The engine lets go first, so it does not steer a player whose medium is being
    // exchanged.
    _detach();
    _loadedSource = *file;
    co_await _video->load(*file);
    // If the room is gone an error text is answered rather than none. The callers return on an
    // error without touching the room, so this check covers them too.
    if (!alive.alive() || _gone())
        co_return fileFailed;
    if (!_video->ready())
        co_return _video->error().value_or(fileFailed);
    co_return std::nullopt;
}

// ---- choosing what to watch -------------------------------------------------------------------

QCoro::Task<std::optional<QString>> WatchRoom::chooseFile(QString path, QString title)
{
    const LifetimeGuard::Token alive = _lifetime.token();
    if (const std::optional<QString> error = co_await _loadFile(path))
        co_return error;
    _needsMyCopy = false;
    _lengthDiffers = false;
    // The length travels with the choice, so that pickMyCopy() on another computer can compare its
    // own file with it.
    _sync.choose(QStringLiteral("file"), title, _video->duration());
    _attach(_video.get());
    _notify();
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> WatchRoom::pickMyCopy(QString path)
{
    if (const std::optional<QString> error = co_await _loadFile(path))
        co_return error;
    _needsMyCopy = false;
    // The party's medium stays as it is; only the local copy changes. A different length merely
    // sets a flag for the user, and the copy is attached anyway.
    _lengthDiffers = media() ? !media()->sameLengthAs(_video->duration()) : false;
    _attach(_video.get());
    _notify();
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> WatchRoom::chooseLink(QString text)
{
    const QString link = text.trimmed();
    if (!isPlayableLink(link))
        co_return notALink;
    const LifetimeGuard::Token alive = _lifetime.token();
    _loadedSource = link;
    _detach();
    co_await _video->load(link);
    if (!alive.alive() || _gone())
        co_return linkFailed;
    if (!_video->ready())
        co_return _video->error().value_or(linkFailed);
    // Announced only after the link has loaded here, so a link that does not play on this computer
    // is not put before the others.
    _sync.choose(QStringLiteral("link"), linkTitle(link), _video->duration(), link);
    _attach(_video.get());
    _notify();
    co_return std::nullopt;
}

QString WatchRoom::linkTitle(const QString &link)
{
    // The path is split while still percent-encoded, so an encoded slash does not cut a name in
    // two. The path /a/My%20Film%2F1.mp4 gives the last segment My%20Film%2F1.mp4, decoded to "My
    // Film/1.mp4" and shortened to "My Film/1". A name that is nothing but an extension falls back
    // to "Video".
    const QStringList segments = QUrl(link).path(QUrl::FullyEncoded).split(u'/', Qt::SkipEmptyParts);
    if (segments.isEmpty())
        return QStringLiteral("Video");
    QString title = QUrl::fromPercentEncoding(segments.last().toUtf8());
    static const QRegularExpression extension(QStringLiteral("\\.[A-Za-z0-9]{2,4}$"));
    title.remove(extension);
    return title.isEmpty() ? QStringLiteral("Video") : title;
}

void WatchRoom::chooseCountdown(const QString &title)
{
    _detach();
    const QString trimmed = title.trimmed();
    _sync.choose(QStringLiteral("countdown"), trimmed.isEmpty() ? QStringLiteral("Something on the TV") : trimmed);
    _notify();
}

QCoro::Task<void> WatchRoom::countdown(qint64 start)
{
    const LifetimeGuard::Token alive = _lifetime.token();
    co_await _sync.countdown(start);
    if (alive.alive())
        _notify();
}

QCoro::Task<std::optional<QString>> WatchRoom::chooseStream()
{
    if (!_browser || !_browser->bridge().connected())
        co_return noExtension;
    BrowserBridge &bridge = _browser->bridge();
    if (!bridge.hasFilm() || !bridge.url())
        co_return noFilm;
    const LifetimeGuard::Token alive = _lifetime.token();
    // A length of zero or less means the tab does not know it, so none is announced.
    const std::optional<qint64> length = bridge.duration() > 0 ? std::optional<qint64>(bridge.duration()) : std::nullopt;
    _sync.choose(QStringLiteral("stream"), bridge.title().value_or(QStringLiteral("Something good")), length, *bridge.url());
    // Read before the waits, because the commands to the engine may themselves change what the tab
    // is doing. The party is then brought to the tab's position, and paused if the film was paused
    // there.
    const bool tabPlays = bridge.playing();
    co_await _sync.seek(bridge.position());
    if (!alive.alive())
        co_return std::nullopt;
    if (!tabPlays)
        co_await _sync.pause();
    if (alive.alive())
        _notify();
    co_return std::nullopt;
}

QCoro::Task<void> WatchRoom::openInBrowser()
{
    if (media() && media()->url && _browser)
        co_await _browser->load(*media()->url);
}

// ---- playback and presence actions ------------------------------------------------------------

QCoro::Task<void> WatchRoom::togglePlay()
{
    const LifetimeGuard::Token alive = _lifetime.token();
    if (playing())
        co_await _sync.pause();
    else
        co_await _sync.play();
    if (alive.alive())
        _notify();
}

QCoro::Task<void> WatchRoom::seek(qint64 position)
{
    const LifetimeGuard::Token alive = _lifetime.token();
    co_await _sync.seek(position);
    if (alive.alive())
        _notify();
}

QCoro::Task<void> WatchRoom::skip(qint64 delta)
{
    co_await seek(position() + delta);
}

void WatchRoom::react(const QString &emoji)
{
    _sync.react(emoji);
}

QCoro::Task<void> WatchRoom::setCam(bool on)
{
    const LifetimeGuard::Token alive = _lifetime.token();
    co_await _call->setCam(on);
    if (!alive.alive())
        co_return;
    // Sent only after the call has finished switching, since the camera may have failed to open
    // and the others should see the real state.
    _shareMine();
    _notify();
}

QCoro::Task<void> WatchRoom::setMic(bool on)
{
    const LifetimeGuard::Token alive = _lifetime.token();
    co_await _call->setMic(on);
    if (!alive.alive())
        co_return;
    _shareMine();
    _notify();
}

QCoro::Task<std::optional<QString>> WatchRoom::shareScreen(QString source)
{
    const LifetimeGuard::Token alive = _lifetime.token();
    const std::optional<QString> result = co_await _call->shareScreen(source);
    if (!alive.alive())
        co_return result;
    _shareMine();
    _notify();
    co_return result;
}

QCoro::Task<void> WatchRoom::stopSharing()
{
    const LifetimeGuard::Token alive = _lifetime.token();
    co_await _call->stopSharing();
    if (!alive.alive())
        co_return;
    _shareMine();
    _notify();
}

// ---- getters ----------------------------------------------------------------------------------

bool WatchRoom::playing() const
{
    return playback() && playback()->playing;
}

RoomPlayer *WatchRoom::videoPlayer() const
{
    return _video.get();
}

RoomPlayer *WatchRoom::player() const
{
    if (media() && media()->isStream() && _browser)
        return _browser.get();
    return _video.get();
}

qint64 WatchRoom::position() const
{
    // A ready local player answers for itself. Otherwise, and during a countdown, the position
    // comes from the shared timeline at the current server time, or is 0 if there is no playback
    // yet.
    RoomPlayer *current = player();
    if (current->ready() && !(media() && media()->isCountdown()))
        return current->position();
    if (playback())
        return playback()->positionAt(_clock.now());
    return 0;
}

std::optional<qint64> WatchRoom::duration() const
{
    if (const std::optional<qint64> length = player()->duration())
        return length;
    return media() ? media()->dur : std::nullopt;
}

QStringList WatchRoom::people() const
{
    QList<QPair<qint64, QString>> others;
    for (auto it = _presence.begin(); it != _presence.end(); ++it)
        if (it.key() != _me)
            others.append({it.value(), it.key()});
    std::sort(others.begin(), others.end());
    QStringList list{_me};
    for (const auto &other : std::as_const(others))
        list.append(other.second);
    return list;
}

std::optional<QString> WatchRoom::sharer() const
{
    // If several members share at once, the first in the order of people() is taken.
    for (const QString &id : people())
        if (id != _me && avOf(id).screen)
            return id;
    return std::nullopt;
}

AvFlags WatchRoom::avOf(const QString &id) const
{
    const QString member = id.toUpper();
    if (member == _me)
        return AvFlags{_call->cameraOn(), _call->micOn(), _call->sharing()};
    return _av.value(member, AvFlags{});
}

} // namespace zq
