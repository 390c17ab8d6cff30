/*
 * Sorts a snapshot's direct moments by whether their ids are already remembered. On a first fold,
 * incoming ones newer than the last-seen time are collected as missed; on later folds, new ones
 * raise an arrival and may queue a spark. Sparks from fold, replay and preview share one queue,
 * which finishShow empties from the front.
 */
#include "app/state/moment_engine.h"

#include "app/state/ids_p.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace zq {

MomentEngine::MomentEngine(const Catalogue &catalogue, Clock &clock, Hooks hooks)
    : _catalogue(catalogue), _clock(clock), _hooks(std::move(hooks))
{
}

void MomentEngine::fold(const Snapshot &snapshot, bool later)
{
    const QString ownId = snapshot.profile.id();
    const double lastSeen = _hooks.readLastSeen(ownId);
    double newest = lastSeen;
    const QList<Profile> people = snapshot.connections + snapshot.groupPeople;
    const bool paused = snapshot.profile.paused();
    // Entering counts as a first fold even when an earlier fold has already cleared _firstSync.
    const bool first = !later || _firstSync;

    // Circle moments are never folded: only the direct ones arrive.
    for (const Moment &moment : snapshot.moments) {
        const bool incoming = _same(moment.recipient(), ownId) && !_same(moment.sender(), ownId);
        const double date = moment.date();
        if (incoming && date > newest)
            newest = date;
        const QString id = moment.id();
        // With a last-seen time of 100, a moment dated 120 is missed and one dated 90 is not. A
        // last-seen time of 0 collects nothing, so a new account does not find its whole history
        // waiting.
        if (!_seen.contains(id) && incoming && first && lastSeen > 0 && date > lastSeen && !paused)
            _missed[moment.sender().toUpper()].append(moment);
        if (_seen.contains(id) || first) {
            _seen.insert(id);
            continue;
        }
        // Remembered before the checks below, so a moment skipped because of a pause or an unknown
        // sender raises no arrival in a later fold either.
        _seen.insert(id);
        if (!incoming)
            continue;
        const std::optional<Profile> sender = lastWithId(people, moment.sender());
        if (!sender || paused)
            continue;
        _hooks.arrival(moment, *sender);
        queueSpark(moment, *sender);
    }
    _firstSync = false;
    for (QList<Moment> &list : _missed)
        std::stable_sort(list.begin(), list.end(), [](const Moment &a, const Moment &b) { return a.date() < b.date(); });

    // The stored time only moves forward. When there is none and no incoming moment gives one, the
    // current time is written, rounded to milliseconds (12.34567 becomes 12.346), so the next
    // entering has a mark to compare with.
    if (newest > lastSeen || lastSeen == 0) {
        const double now = std::round(_clock.now() * 1000.0) / 1000.0;
        _hooks.writeLastSeen(ownId, newest > 0 ? newest : now);
    }
}

bool MomentEngine::queueSpark(const Moment &moment, const Profile &sender)
{
    const std::optional<QString> surprise = moment.surprise();
    if (!surprise)
        return false;
    const std::optional<Spark> spark = _catalogue.spark(*surprise);
    if (!spark || !_hooks.sparksAllowed())
        return false;
    _shows.append(SparkShow{*spark, moment.text(), sender, moment.tone() == QLatin1String("partner")});
    return true;
}

QList<Moment> MomentEngine::takeMissed(const QString &friendId)
{
    return _missed.take(friendId.toUpper());
}

bool MomentEngine::replay(const Moment &moment, const Profile &sender)
{
    _hooks.arrival(moment, sender);
    return queueSpark(moment, sender);
}

bool MomentEngine::preview(const Spark &spark, const Profile &profile, const QString &text, bool partner)
{
    if (!_hooks.sparksAllowed())
        return false;
    _shows.append(SparkShow{spark, text, profile, partner});
    return true;
}

bool MomentEngine::finishShow()
{
    if (_shows.isEmpty())
        return false;
    _shows.removeFirst();
    return true;
}

std::optional<SparkShow> MomentEngine::showing() const
{
    if (_shows.isEmpty())
        return std::nullopt;
    return _shows.first();
}

void MomentEngine::forget()
{
    _seen.clear();
    // Nothing of this account may play over the sign-in screen or in the next account.
    _missed.clear();
    _shows.clear();
    // The next account's first snapshot is then remembered silently instead of arriving moment by
    // moment.
    _firstSync = true;
}

} // namespace zq
