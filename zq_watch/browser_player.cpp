/*
 * Passes a room player's calls on to the browser bridge and answers its questions from the
 * bridge's stored report. Commands complete as soon as they are handed over, so a caller learns
 * their effect through the bridge's change signal, not from the finished task.
 */
#include "zq_watch/browser_player.h"

#include "zq_watch/browser_bridge.h"

namespace zq {

BrowserPlayer::BrowserPlayer(BrowserBridge &bridge, OpenLink openLink) : _bridge(bridge), _openLink(std::move(openLink)) {}

QCoro::Task<void> BrowserPlayer::load(QString url)
{
    // The outside browser is the fallback for when no extension is connected; with no opener set
    // either, the load completes without doing anything.
    if (_bridge.connected()) {
        _bridge.open(url);
        co_return;
    }
    if (_openLink)
        co_await _openLink(url);
}

QMetaObject::Connection BrowserPlayer::watch(QObject *context, std::function<void()> changed)
{
    return QObject::connect(&_bridge, &BrowserBridge::changed, context, std::move(changed));
}

bool BrowserPlayer::ready() const
{
    return _bridge.hasFilm();
}

std::optional<qint64> BrowserPlayer::duration() const
{
    // Milliseconds: anything above zero is at least a microsecond.
    if (_bridge.duration() <= 0)
        return std::nullopt;
    return _bridge.duration();
}

qint64 BrowserPlayer::position() const
{
    return _bridge.position();
}

bool BrowserPlayer::playing() const
{
    return _bridge.playing();
}

QCoro::Task<void> BrowserPlayer::play()
{
    _bridge.command(QStringLiteral("play"));
    co_return;
}

QCoro::Task<void> BrowserPlayer::pause()
{
    _bridge.command(QStringLiteral("pause"));
    co_return;
}

QCoro::Task<void> BrowserPlayer::seek(qint64 position)
{
    // The seek restates whether the tab plays, so a paused tab moves and stays paused.
    _bridge.command(_bridge.playing() ? QStringLiteral("play") : QStringLiteral("pause"), position);
    co_return;
}

} // namespace zq
