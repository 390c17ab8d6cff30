/*
 * Decides what the stage plays by comparing each update with the friend and moment id seen last. A
 * new id whose gesture the catalogue knows starts a one-shot timer, and its end clears the sender
 * and gesture again.
 */
#include "app/chats/stage_play.h"

namespace zq {

StagePlay::StagePlay(Timers &timers, double playSeconds, QObject *parent)
    : QObject(parent)
    , _timers(timers)
    , _play(playSeconds)
{
}

StagePlay::~StagePlay()
{
    // The timer's callback captures `this`, so it must not outlive the object.
    if (_timer)
        _timers.cancel(_timer);
}

void StagePlay::_stop()
{
    if (_timer)
        _timers.cancel(_timer);
    _timer = 0;
    _sender.reset();
    _gesture.reset();
}

void StagePlay::update(const QString &friendId, const std::optional<Moment> &latest, const Catalogue &catalogue)
{
    const std::optional<QString> latestId = latest ? std::optional<QString>(latest->id()) : std::nullopt;
    if (!_shown || friendId.compare(_friend, Qt::CaseInsensitive) != 0) {
        const bool playing = _sender.has_value();
        _shown = true;
        _friend = friendId;
        // What is already there when a chat opens counts as seen.
        _lastSeen = latestId;
        _stop();
        if (playing)
            emit changed();
        return;
    }
    if (!latest || latestId == _lastSeen)
        return;
    _lastSeen = latestId;
    const std::optional<Gesture> gesture = catalogue.gesture(latest->gesture());
    if (!gesture)
        return;
    // Otherwise the earlier timer would end the new gesture early: after 2 seconds if it came 3
    // seconds into a 5-second play.
    if (_timer)
        _timers.cancel(_timer);
    _sender = latest->sender().toUpper();
    _gesture = gesture;
    _timer = _timers.singleShot(_play, [this] {
        _timer = 0;
        _sender.reset();
        _gesture.reset();
        emit changed();
    });
    emit changed();
}

std::optional<Gesture> StagePlay::gestureOf(const QString &personId) const
{
    if (_sender && personId.toUpper() == *_sender)
        return _gesture;
    return std::nullopt;
}

} // namespace zq
