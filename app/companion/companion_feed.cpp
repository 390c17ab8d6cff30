/*
 * Keeps a list of timed events, at most one per person, and decides from the settings which
 * characters show. add replaces a person's event and starts its end timer, whose callback removes
 * the event and emits changed. Ids are upper-cased on the way in and on lookup, so letter case
 * does not matter.
 */
#include "app/companion/companion_feed.h"

#include "zq_api/profile.h"
#include "zq_core/device_settings.h"

#include <algorithm>

namespace zq {

CompanionFeed::CompanionFeed(Timers &timers, QObject *parent)
    : QObject(parent)
    , _timers(timers)
{
}

CompanionFeed::~CompanionFeed()
{
    dispose();
}

void CompanionFeed::add(const QString &personId, const Gesture &gesture, const QString &text, std::optional<double> stay)
{
    const QString id = personId.toUpper();
    // The old event is removed rather than overwritten, so a renewed one moves to the end of the
    // list.
    _events.removeIf([&id](const CompanionEvent &event) { return event.personId == id; });
    _events.append(CompanionEvent{id, gesture, text});
    // Without this cancel, the older timer would fire first and end the new event too early.
    if (const auto running = _ends.constFind(id); running != _ends.cend())
        _timers.cancel(*running);
    _ends.insert(id, _timers.singleShot(stay.value_or(defaultStay), [this, id] {
        _ends.remove(id);
        _events.removeIf([&id](const CompanionEvent &event) { return event.personId == id; });
        emit changed();
    }));
    emit changed();
}

std::optional<CompanionEvent> CompanionFeed::eventFor(const QString &personId) const
{
    const QString id = personId.toUpper();
    for (const CompanionEvent &event : _events) {
        if (event.personId == id)
            return event;
    }
    return std::nullopt;
}

QSet<QString> CompanionFeed::activeIds() const
{
    QSet<QString> ids;
    for (const CompanionEvent &event : _events)
        ids.insert(event.personId);
    return ids;
}

QList<CompanionEvent> CompanionFeed::events() const
{
    return _events;
}

void CompanionFeed::dispose()
{
    // Only the timers go; events still in the list stay readable.
    for (const Timers::Id id : std::as_const(_ends))
        _timers.cancel(id);
    _ends.clear();
}

QList<Profile> CompanionFeed::companionsToShow(const QSet<QString> &activeIds, const QList<Profile> &friends,
                                               const DeviceSettings &settings)
{
    constexpr qsizetype most = 5;
    const AvatarVisibility &visibility = settings.visibility();
    if (settings.workMode() || visibility.display() == AvatarDisplay::hidden)
        return {};
    QList<Profile> shown;
    for (const Profile &profile : friends) {
        // The limit counts friends taken, not friends looked at, so skipped ones use up no place.
        if (shown.size() == most)
            break;
        const QString id = profile.id();
        const bool active = activeIds.contains(id.toUpper());
        if (!visibility.isPersonVisible(id))
            continue;
        // Under always, a person shows if marked always-on or active; under other settings only an
        // active one does. Someone not visible was skipped above, even with an event running.
        const bool take = visibility.display() == AvatarDisplay::always ? visibility.isAlwaysOn(id) || active : active;
        if (take)
            shown.append(profile);
    }
    return shown;
}

bool CompanionFeed::showMine(bool hasEvent, const DeviceSettings &settings)
{
    const AvatarVisibility &visibility = settings.visibility();
    if (settings.workMode() || visibility.display() == AvatarDisplay::hidden || !visibility.showOwn())
        return false;
    if (visibility.display() == AvatarDisplay::always)
        return true;
    return hasEvent;
}

} // namespace zq
