// The lookups and the selection of AppState: what the screens read off the snapshot (no relay call).

#include "app/state/app_state.h"

#include "app/state/ids_p.h"

#include <algorithm>

namespace zq {

// Connections come before group people, so personById, which stops at the first match, returns the
// connection when an id is in both lists.
QList<Profile> AppState::_people() const
{
    if (!_snapshot)
        return {};
    return _snapshot->connections + _snapshot->groupPeople;
}

std::optional<Profile> AppState::_sender(const QString &id) const
{
    return lastWithId(_people(), id);
}

// ---- people and moments ----------------------------------------------------------------------

QList<Moment> AppState::conversation(const Profile &friendProfile) const
{
    if (!_snapshot)
        return {};
    const QString ownId = _snapshot->profile.id();
    const QString friendId = friendProfile.id();
    QList<Moment> moments;
    for (const Moment &moment : _snapshot->moments) {
        // A moment with a circle id stays out even when its sender and recipient are exactly this
        // pair.
        if (moment.circleId())
            continue;
        if ((_same(moment.sender(), friendId) && _same(moment.recipient(), ownId)) ||
            (_same(moment.sender(), ownId) && _same(moment.recipient(), friendId)))
            moments.append(moment);
    }
    // The sort is stable, so moments with the same date keep the snapshot's order.
    std::stable_sort(moments.begin(), moments.end(), [](const Moment &a, const Moment &b) { return a.date() < b.date(); });
    return moments;
}

QString AppState::displayName(const Profile &profile) const
{
    // The nickname is looked up under the id as spelled and then under its upper-cased form: for
    // "ab1" the keys "ab1" and "AB1" are tried in turn. Without a snapshot or a hit, the profile's
    // own name is used.
    if (_snapshot) {
        const QString id = profile.id();
        const auto exact = _snapshot->nicknames.constFind(id);
        if (exact != _snapshot->nicknames.constEnd())
            return exact.value();
        const auto upper = _snapshot->nicknames.constFind(id.toUpper());
        if (upper != _snapshot->nicknames.constEnd())
            return upper.value();
    }
    return profile.name();
}

std::optional<Profile> AppState::personById(const QString &id) const
{
    if (!_snapshot)
        return std::nullopt;
    // The user's own profile is in neither list that _people joins, as far as this lookup relies
    // on it, so it is compared separately and first.
    if (_same(_snapshot->profile.id(), id))
        return _snapshot->profile;
    for (const Profile &person : _people()) {
        if (_same(person.id(), id))
            return person;
    }
    return std::nullopt;
}

QList<Gesture> AppState::gesturesFor(const Profile &friendProfile) const
{
    return _catalogue.gesturesFor(isPartner(friendProfile));
}

QList<Profile> AppState::friends() const
{
    if (!_snapshot)
        return {};
    // The sort key is worked out once per friend, so the comparison below needs no nickname lookup
    // of its own.
    struct Entry {
        bool pinned;
        QString key;
        Profile profile;
    };
    QList<Entry> entries;
    for (const Profile &person : _snapshot->connections)
        entries.append(Entry{_snapshot->preference(person.id()).pinned, displayName(person).toLower(), person});
    // Pinned friends come first, then the lower-cased display name decides: a pinned "Zoe" stands
    // before an unpinned "adam". Friends equal in both keep the snapshot's order.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        if (a.pinned != b.pinned)
            return a.pinned;
        return a.key < b.key;
    });
    QList<Profile> sorted;
    for (const Entry &entry : entries)
        sorted.append(entry.profile);
    return sorted;
}

bool AppState::isPartner(const Profile &friendProfile) const
{
    return _snapshot && _snapshot->preference(friendProfile.id()).partner;
}

// ---- selection -------------------------------------------------------------------------------

void AppState::select(const QString &friendId)
{
    // The id is stored without a check; selected() gives nothing while no friend has it. Clearing
    // the circle here, and the friend in selectCircle, keeps the two selections from being set
    // together.
    _selectedFriendId = friendId;
    _selectedCircleId.reset();
    _notice.reset();
    _error.reset();
    _notify();
}

void AppState::selectCircle(const QString &circleId)
{
    _selectedCircleId = circleId;
    _selectedFriendId.reset();
    _notice.reset();
    _error.reset();
    _notify();
}

std::optional<Profile> AppState::selected() const
{
    if (!_selectedFriendId)
        return std::nullopt;
    // The search covers friends() only, so somebody known just through a circle is not returned.
    for (const Profile &person : friends()) {
        if (_same(person.id(), _selectedFriendId))
            return person;
    }
    return std::nullopt;
}

// ---- requests, circles and the name prompt ----------------------------------------------------

QList<FriendRequest> AppState::_requests(const QString &direction) const
{
    QList<FriendRequest> found;
    if (!_snapshot)
        return found;
    for (const FriendRequest &request : _snapshot->requests) {
        if (request.direction() == direction)
            found.append(request);
    }
    return found;
}

QList<FriendRequest> AppState::incomingRequests() const
{
    return _requests(QStringLiteral("incoming"));
}

QList<FriendRequest> AppState::outgoingRequests() const
{
    return _requests(QStringLiteral("outgoing"));
}

QList<Gesture> AppState::circleGestures() const
{
    return _catalogue.gesturesFor(false);
}

QList<CircleMoment> AppState::circleConversation(const FriendCircle &circle) const
{
    QList<CircleMoment> moments;
    if (!_snapshot)
        return moments;
    for (const CircleMoment &moment : _snapshot->groupMoments) {
        if (moment.circle().compare(circle.id(), Qt::CaseInsensitive) == 0)
            moments.append(moment);
    }
    // Equal dates fall back to the id, so the order does not depend on how the snapshot listed the
    // moments and a stable sort is not needed.
    std::sort(moments.begin(), moments.end(), [](const CircleMoment &a, const CircleMoment &b) {
        if (a.date() != b.date())
            return a.date() < b.date();
        return a.id() < b.id();
    });
    return moments;
}

std::optional<FriendCircle> AppState::selectedCircle() const
{
    if (!_snapshot || !_selectedCircleId)
        return std::nullopt;
    for (const FriendCircle &circle : _snapshot->circles) {
        if (_same(circle.id(), _selectedCircleId))
            return circle;
    }
    return std::nullopt;
}

bool AppState::needsName() const
{
    return _snapshot && !_snapshot->profile.nameChosen() && !_nameSkipped;
}

void AppState::skipNamePrompt()
{
    // Only the flag changes and nothing is sent: the profile still counts as having no chosen
    // name, but needsName stops asking.
    _nameSkipped = true;
    _notify();
}

} // namespace zq
