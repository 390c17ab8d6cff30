/*
 * Keeps one member's copy of the party's media and playback records level with the other members'
 * copies and steers the attached player towards them. A local command goes through change() or
 * choose(), which number a record, store it, broadcast it and queue an event; a remote record
 * enters through receive(), which stores it only if it is newer. Accepted playback records then
 * lead to correct(), as do tick() and attach(). A correction suspends while the player works, so
 * _applying admits one at a time and a lifetime token guards what follows. leave() has to come
 * before close(), which silences broadcast().
 */
#include "zq_watch/sync.h"

#include "zq_watch/coarse_player.h"

#include <QMetaObject>

#include <cstdlib>

namespace zq {

namespace {

constexpr qint64 kCountdownLead = 4000;
constexpr qint64 kCoarseHoldOff = 8000;
constexpr qint64 kNudge = 50;

OrderedJson outgoing(const char *type)
{
    return OrderedJson::object({{QStringLiteral("t"), QString::fromLatin1(type)}});
}

} // namespace

WatchSync::WatchSync(const ServerClock &clock, QString me, Send send, QObject *parent)
    : QObject(parent)
    , _clock(clock)
    , _me(me.toUpper())
    , _send(std::move(send))
{
}

WatchSync::~WatchSync()
{
    _lifetime.end();
}

void WatchSync::broadcast(OrderedJson message)
{
    if (_closed || !_send)
        return;
    message.insert(QStringLiteral("from"), _me);
    _send(message);
}

void WatchSync::raise(WatchEvent event)
{
    if (_closed)
        return;
    _pending.append(std::move(event));
    // One posted deliver() drains the whole list, so further events only join the queue until that
    // call has begun.
    if (_deliveryPosted)
        return;
    _deliveryPosted = true;
    QMetaObject::invokeMethod(this, &WatchSync::deliver, Qt::QueuedConnection);
}

void WatchSync::deliver()
{
    // Cleared before the loop, so an event raised by a slot posts a fresh delivery. This loop may
    // take that event first; the later call then finds the list empty.
    _deliveryPosted = false;
    const LifetimeGuard::Token alive = _lifetime.token();
    while (!_pending.isEmpty() && !_closed) {
        const WatchEvent event = _pending.takeFirst();
        emit raised(event);
        // A slot may have destroyed this object, and then even the loop condition would read freed
        // members.
        if (!alive.alive())
            return;
    }
}

void WatchSync::noteSeq(qint64 seq)
{
    // The next local record takes ++_seq, so it outnumbers what was seen so far: with _seq at 3
    // and an incoming 7, the next own record is 8.
    _seq = std::max(_seq, seq);
}

QCoro::Task<void> WatchSync::receive(QJsonObject message)
{
    const QJsonValue fromValue = message.value(QLatin1String("from"));
    if (_closed || !fromValue.isString())
        co_return;
    const QString from = fromValue.toString().toUpper();
    if (from == _me)
        co_return;
    const QString type = message.value(QLatin1String("t")).toString();
    if (type == QLatin1String("hello")) {
        if (isLeader())
            announce();
    } else if (type == QLatin1String("state")) {
        const auto record = Playback::fromJson(message.value(QLatin1String("p")));
        if (!record)
            co_return;
        // Counted even when the record turns out to be stale, so that numbering still moves past
        // it.
        noteSeq(record->seq);
        if (!record->isNewerThan(_playback))
            co_return;
        _playback = record;
        raise(PlaybackChanged{});
        co_await correct(true);
    } else if (type == QLatin1String("media")) {
        const auto record = WatchMedia::fromJson(message.value(QLatin1String("m")));
        if (!record)
            co_return;
        noteSeq(record->seq);
        if (!record->isNewerThan(_media))
            co_return;
        _media = record;
        raise(MediaChosen{*record});
    } else if (type == QLatin1String("react")) {
        const QJsonValue emoji = message.value(QLatin1String("e"));
        if (emoji.isString() && watchReactions().contains(emoji.toString()))
            raise(Reaction{from, emoji.toString()});
    } else if (type == QLatin1String("av")) {
        // Only a JSON true counts as on; a missing key, 1 or "true" reads as off.
        raise(AvChanged{from, message.value(QLatin1String("mic")) == QJsonValue(true),
                        message.value(QLatin1String("cam")) == QJsonValue(true),
                        message.value(QLatin1String("screen")) == QJsonValue(true)});
    } else if (type == QLatin1String("rtc")) {
        const QJsonValue to = message.value(QLatin1String("to"));
        const QJsonValue data = message.value(QLatin1String("d"));
        // Signals are broadcast to the whole party, so each member drops those addressed to
        // someone else.
        if (to.isString() && to.toString().toUpper() == _me && data.isObject())
            raise(CallSignal{from, data.toObject()});
    } else if (type == QLatin1String("bye")) {
        // Removed here so that a following presence map without this member does not raise
        // PeerLeft a second time.
        _present.remove(from);
        raise(PeerLeft{from});
    }
}

void WatchSync::start()
{
    broadcast(outgoing("hello"));
}

void WatchSync::leave()
{
    broadcast(outgoing("bye"));
}

void WatchSync::shareAv(bool cam, bool mic, bool screen)
{
    OrderedJson av = outgoing("av");
    av.insert(QStringLiteral("mic"), mic);
    av.insert(QStringLiteral("cam"), cam);
    av.insert(QStringLiteral("screen"), screen);
    broadcast(std::move(av));
}

void WatchSync::signal(const QString &to, const QJsonObject &data)
{
    OrderedJson rtc = outgoing("rtc");
    rtc.insert(QStringLiteral("to"), to.toUpper());
    rtc.insert(QStringLiteral("d"), QJsonValue(data));
    broadcast(std::move(rtc));
}

void WatchSync::react(const QString &emoji)
{
    if (_closed || !watchReactions().contains(emoji))
        return;
    OrderedJson react = outgoing("react");
    react.insert(QStringLiteral("e"), emoji);
    broadcast(std::move(react));
    // receive() discards messages from _me, so an own reaction has to be raised locally to be
    // shown.
    raise(Reaction{_me, emoji});
}

qint64 WatchSync::currentPosition() const
{
    if (_player && _player->ready())
        return _player->position();
    if (_playback)
        return _playback->positionAt(_clock.now());
    return 0;
}

QCoro::Task<void> WatchSync::play()
{
    return change(true, currentPosition(), _clock.now());
}

QCoro::Task<void> WatchSync::pause()
{
    return change(false, currentPosition(), _clock.now());
}

QCoro::Task<void> WatchSync::seek(qint64 position)
{
    // Keeps the playing flag, and without a record stays paused. A seek during a count-down starts
    // playback at once, because the new record's time is now instead of the later start.
    return change(_playback && _playback->playing, std::max<qint64>(0, position), _clock.now());
}

QCoro::Task<void> WatchSync::countdown(qint64 start)
{
    return change(true, std::max<qint64>(0, start), _clock.now() + kCountdownLead);
}

qint64 WatchSync::countdownLeft() const
{
    if (!_playback || !_playback->playing)
        return 0;
    return std::max<qint64>(0, _playback->at - _clock.now());
}

QCoro::Task<void> WatchSync::change(bool playing, qint64 pos, qint64 at)
{
    if (_closed)
        co_return;
    Playback record;
    record.playing = playing;
    record.pos = pos;
    record.at = at;
    // Already above the noted numbers, so the record is stored without the isNewerThan() test that
    // incoming ones must pass.
    record.seq = ++_seq;
    record.by = _me;
    _playback = record;
    OrderedJson state = outgoing("state");
    state.insert(QStringLiteral("p"), record.toJson());
    broadcast(std::move(state));
    raise(PlaybackChanged{});
    co_await correct(true);
}

WatchMedia WatchSync::choose(const QString &kind, const QString &title, std::optional<qint64> duration,
                             std::optional<QString> url)
{
    WatchMedia record;
    record.kind = kind;
    record.title = title;
    record.dur = duration;
    record.url = std::move(url);
    record.seq = ++_seq;
    record.by = _me;
    if (_closed)
        return record;
    _media = record;
    OrderedJson media = outgoing("media");
    media.insert(QStringLiteral("m"), record.toJson());
    broadcast(std::move(media));
    // The media record goes out before the paused state below, which takes the next number: media
    // 5 is followed by playback 6.
    raise(MediaChosen{record});
    // Not awaited: the caller gets the record at once, and the pause follows on its own.
    [[maybe_unused]] auto pausing = change(false, 0, _clock.now());
    return record;
}

QCoro::Task<void> WatchSync::attach(WatchPlayer *player)
{
    _player = player;
    // Returns without effect while a correction of the previous player is still suspended; a later
    // tick() then brings the new player into step.
    co_await correct(true);
}

void WatchSync::setPresent(const QMap<QString, qint64> &present)
{
    QMap<QString, qint64> next;
    for (auto it = present.begin(); it != present.end(); ++it)
        next.insert(it.key().toUpper(), it.value());
    QStringList departed;
    for (auto it = _present.begin(); it != _present.end(); ++it) {
        if (it.key() != _me && !next.contains(it.key()))
            departed.append(it.key());
    }
    _present = next;
    for (const QString &member : departed)
        raise(PeerLeft{member});
}

bool WatchSync::isLeader() const
{
    // Before any presence has arrived each member counts as leader, so a "hello" is answered even
    // then.
    if (_present.isEmpty())
        return true;
    auto leader = _present.begin();
    for (auto it = _present.begin(); it != _present.end(); ++it) {
        // The map is in identifier order, so the first of equal since stays.
        if (it.value() < leader.value())
            leader = it;
    }
    return leader.key() == _me;
}

void WatchSync::announce()
{
    if (_media) {
        OrderedJson media = outgoing("media");
        media.insert(QStringLiteral("m"), _media->toJson());
        broadcast(std::move(media));
    }
    if (_playback) {
        OrderedJson state = outgoing("state");
        state.insert(QStringLiteral("p"), _playback->toJson());
        broadcast(std::move(state));
    }
    _lastAnnounce = _clock.now();
}

QCoro::Task<void> WatchSync::tick()
{
    if (_closed)
        co_return;
    // For whole milliseconds this means at least announceInterval: 9999 since the last
    // announcement waits, 10000 sends. Answering a "hello" restarts the wait as well.
    if (isLeader() && _playback && _clock.now() - _lastAnnounce > announceInterval - 1)
        announce();
    co_await correct(false);
}

void WatchSync::close()
{
    _closed = true;
    _pending.clear();
    _player = nullptr;
}

QCoro::Task<void> WatchSync::correct(bool forced)
{
    WatchPlayer *player = _player;
    // A call that meets a running correction is dropped, not queued, even a forced one. The next
    // tick() compares against the newest record and makes up for it.
    if (_closed || !player || !player->ready() || !_playback || _applying)
        co_return;
    _applying = true;
    const LifetimeGuard::Token alive = _lifetime.token();
    try {
        // A copy, because receive() or change() may replace _playback while the player's seek is
        // awaited.
        const Playback playback = *_playback;
        const qint64 now = _clock.now();
        qint64 target = playback.positionAt(now);
        const std::optional<qint64> duration = player->duration();
        if (duration && *duration > 0 && target > *duration)
            target = *duration;
        const qint64 drift = std::llabs(player->position() - target);
        const bool coarse = dynamic_cast<const CoarsePlayer *>(player) != nullptr;
        // Coarse players get wider limits than fine ones, and paused playback tighter ones than
        // playing. A fine player 600 ms off is left alone while playing but moved when paused.
        const qint64 limit = coarse ? (playback.playing ? 2500 : 1500) : (playback.playing ? driftTolerance : 250);
        // Stops tick() from seeking a coarse player again within 8 s of the last seek; a forced
        // correction ignores the wait.
        const bool heldOff = coarse && !forced && now - _lastSeek < kCoarseHoldOff;
        // A fine player told to pause, or told to play while it stands still, lands on the shared
        // position exactly: a late "play" would otherwise leave it behind by the message's delay.
        const bool nudge = forced && !coarse && (!playback.playing || !player->playing()) && drift > kNudge;
        if (!heldOff && (drift > limit || nudge)) {
            co_await player->seek(target);
            if (!alive.alive())
                co_return;
            _lastSeek = now;
        }
        // The player may have been detached, replaced or closed off during the seek, and must then
        // not be started or paused.
        if (_player == player && !_closed) {
            if (playback.playing && !player->playing())
                co_await player->play();
            else if (!playback.playing && player->playing())
                co_await player->pause();
        }
    } catch (...) {
        // Without this reset a failed seek, play or pause would block later corrections for good.
        // The flag is a member, so it is touched only while the object lives.
        if (alive.alive())
            _applying = false;
        throw;
    }
    if (alive.alive())
        _applying = false;
}

} // namespace zq
