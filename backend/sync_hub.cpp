/*
 * Counts changes per user and keeps long polls waiting until a change, a timeout or a shutdown.
 * hold files a poll with its own timer under the user's idKey; bump raises the counter and, if
 * polls are held, marks the user dirty and schedules flush. flush hands the polls to the waker,
 * while drop removes a single poll that timed out or went away. Entries leave _held before their
 * callbacks run, so a later timer or onGone for the same poll finds nothing.
 */
#include "backend/sync_hub.h"

#include "backend/secrets.h"
#include "backend/validation.h"

#include <QDateTime>
#include <QTimer>

namespace zq::backend {

SyncHub::SyncHub()
    : _epoch(QString::fromLatin1(randomBytes(6).toHex()))
{
}

SyncHub::~SyncHub()
{
    // The timers are also children of the hub; deleting one detaches it from its parent, so it is
    // not deleted twice.
    for (auto &list : _held) {
        for (auto &held : list)
            delete held.timer;
    }
}

QString SyncHub::revision(const QString &userId) const
{
    // Whole hours since the epoch: second 7199 gives 1 and 7200 gives 2. The text changes then
    // even without a bump, but no held poll is woken by it.
    const qint64 hour = QDateTime::currentSecsSinceEpoch() / 3600;
    return QStringLiteral("%1.%2.%3").arg(_epoch).arg(_counters.value(idKey(userId))).arg(hour);
}

void SyncHub::bump(const QString &userId)
{
    const QString key = idKey(userId);
    ++_counters[key];
    if (!_held.contains(key))
        return;
    _dirty.insert(key);
    // Several bumps within one event share a single flush: three bumps of a user add 3 to the
    // counter but wake the polls once.
    if (!_flushScheduled) {
        _flushScheduled = true;
        QTimer::singleShot(0, this, &SyncHub::flush);
    }
}

void SyncHub::bump(const QStringList &userIds)
{
    for (const QString &id : userIds)
        bump(id);
}

void SyncHub::hold(const QString &userId, const Responder &responder, int holdMs, std::function<void()> timedOut)
{
    const QString key = idKey(userId);
    _names.insert(key, userId);
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    const void *id = responder.id();
    connect(timer, &QTimer::timeout, this, [this, key, id] {
        auto it = _held.find(key);
        if (it == _held.end())
            return;
        for (int i = 0; i < it->size(); ++i) {
            // Found by id, not by a remembered index, because removing other polls shifts
            // positions.
            if ((*it)[i].responder.id() == id) {
                // Copied out first, since drop destroys the entry that owns the callback.
                auto callback = (*it)[i].timedOut;
                drop(key, id);
                if (callback)
                    callback();
                return;
            }
        }
    });
    // Must be read before _held[key] below, which creates the list.
    const bool first = !_held.contains(key);
    _held[key].append(Held{responder, timer, std::move(timedOut)});
    responder.onGone([this, key, id] { drop(key, id); });
    timer->start(holdMs);
    if (first)
        emit heldChanged(_names.value(key), true);
}

void SyncHub::drop(const QString &key, const void *id)
{
    auto it = _held.find(key);
    if (it == _held.end())
        return;
    for (int i = 0; i < it->size(); ++i) {
        if ((*it)[i].responder.id() == id) {
            (*it)[i].timer->deleteLater();
            it->removeAt(i);
            break;
        }
    }
    if (it->isEmpty()) {
        _held.erase(it);
        emit heldChanged(_names.value(key), false);
    }
}

bool SyncHub::isHeld(const QString &userId) const
{
    return _held.contains(idKey(userId));
}

int SyncHub::heldCount() const
{
    int count = 0;
    for (const auto &list : _held)
        count += static_cast<int>(list.size());
    return count;
}

void SyncHub::flush()
{
    // Cleared first, so that a bump made by the waker can schedule another flush.
    _flushScheduled = false;
    // A few users per turn of the event loop, so the first answers leave while the rest are built.
    int budget = 16;
    // With 40 dirty users the turns take 16, 16 and 8; a user whose polls have gone still uses up
    // one place.
    while (!_dirty.isEmpty() && budget-- > 0) {
        const QString key = *_dirty.cbegin();
        _dirty.erase(_dirty.cbegin());
        auto it = _held.find(key);
        if (it == _held.end())
            continue;
        QList<Responder> polls;
        for (auto &held : *it) {
            held.timer->stop();
            held.timer->deleteLater();
            polls.append(held.responder);
        }
        _held.erase(it);
        emit heldChanged(_names.value(key), false);
        if (_waker)
            _waker(_names.value(key), polls);
    }
    if (!_dirty.isEmpty() && !_flushScheduled) {
        _flushScheduled = true;
        QTimer::singleShot(0, this, &SyncHub::flush);
    }
}

void SyncHub::releaseAll()
{
    // Empties _held before any callback, so a callback that leads to drop or hold cannot disturb
    // this loop.
    const auto held = std::exchange(_held, {});
    for (const auto &list : held) {
        for (const auto &entry : list) {
            entry.timer->stop();
            entry.timer->deleteLater();
            if (entry.timedOut)
                entry.timedOut();
        }
    }
}

} // namespace zq::backend
