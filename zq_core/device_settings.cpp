/*
 * Reads and writes this computer's settings as JSON and makes changed copies of them. Reading
 * reports no errors: unreadable text gives the defaults, most single fields fall back or are
 * clamped alone, and a few wrong types discard the object that holds them. AvatarVisibility is
 * nested inside DeviceSettings and upper-cases person identifiers wherever it takes them in,
 * because its look-ups upper-case the identifier they are asked about. The copyWith and with...
 * methods copy the current value and alter the copy. Every key written by a toJson must match the
 * one its reader looks for.
 */
#include "zq_core/device_settings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <cmath>

namespace zq {

namespace {

const QString kVisibility = QStringLiteral("visibility");

// Identifiers that differ only in case collapse into one: "ab" and "AB" both become "AB".
QSet<QString> upperCased(const QSet<QString> &ids)
{
    QSet<QString> out;
    for (const QString &id : ids)
        out.insert(id.toUpper());
    return out;
}

// A QSet has no dependable iteration order, so the list is sorted to make equal sets produce the
// same text.
OrderedJson sortedArray(const QSet<QString> &ids)
{
    QStringList list(ids.begin(), ids.end());
    list.sort();
    OrderedJson array = OrderedJson::array();
    for (const QString &id : list)
        array.append(id);
    return array;
}

// Reads a list of texts; nothing when it is not an array of texts.
std::optional<QSet<QString>> idSet(const QJsonValue &value)
{
    // An absent list is an empty set, not a failure; the empty optional is kept for values of the
    // wrong type.
    if (value.isUndefined() || value.isNull())
        return QSet<QString>{};
    if (!value.isArray())
        return std::nullopt;
    QSet<QString> out;
    for (const QJsonValue &item : value.toArray()) {
        // One item that is not a text rejects the whole list, not just that item.
        if (!item.isString())
            return std::nullopt;
        out.insert(item.toString().toUpper());
    }
    return out;
}

// A missing key reads as undefined and a stored null as null; both mean that nothing was chosen.
bool isAbsent(const QJsonValue &value) { return value.isUndefined() || value.isNull(); }

// Drops faulty spots one at a time, so one bad entry does not cost the others. Keys keep the case
// they were stored in, which is why spotFor has to search in several forms.
DeviceSettings::Spots readSpots(const QJsonValue &value)
{
    DeviceSettings::Spots spots;
    if (!value.isObject())
        return spots;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isObject())
            continue;
        const QJsonObject spot = it.value().toObject();
        const QJsonValue along = spot.value(QStringLiteral("along"));
        if (!along.isDouble())
            continue;
        // Unlike "along", the edge is not needed for a spot to count: an unrecognised name means
        // the bottom edge. The position is pulled into 0..1, so 1.7 becomes 1.0.
        const DockEdge edge = dockEdgeFromName(spot.value(QStringLiteral("edge")).toString()).value_or(DockEdge::bottom);
        spots.insert(it.key(), DockPlacement{edge, std::clamp(along.toDouble(), 0.0, 1.0)});
    }
    return spots;
}

} // namespace

// These names are the stored form. Renaming one would make settings already written with it read
// back as "always". The return after the switch covers values outside the enumerators.
QString avatarDisplayName(AvatarDisplay display)
{
    switch (display) {
    case AvatarDisplay::always: return QStringLiteral("always");
    case AvatarDisplay::onGreeting: return QStringLiteral("onGreeting");
    case AvatarDisplay::hidden: return QStringLiteral("hidden");
    }
    return QStringLiteral("always");
}

// Searches by way of avatarDisplayName, so the spellings live in one place. A new enumerator must
// also join this list, or its name will be written but not recognised on reading. The match is
// case-sensitive.
std::optional<AvatarDisplay> avatarDisplayFromName(const QString &name)
{
    for (AvatarDisplay display : {AvatarDisplay::always, AvatarDisplay::onGreeting, AvatarDisplay::hidden}) {
        if (avatarDisplayName(display) == name)
            return display;
    }
    return std::nullopt;
}

QString avatarDisplayLabel(AvatarDisplay display)
{
    switch (display) {
    case AvatarDisplay::always: return QStringLiteral("Always visible");
    case AvatarDisplay::onGreeting: return QStringLiteral("Only when someone greets me");
    case AvatarDisplay::hidden: return QStringLiteral("Hidden");
    }
    return {};
}

QString avatarDisplayDescription(AvatarDisplay display)
{
    switch (display) {
    case AvatarDisplay::always: return QStringLiteral("Your friends’ little characters stay on your desktop.");
    case AvatarDisplay::onGreeting:
        return QStringLiteral("Avatars stay hidden and pop up for a moment when a friend sends something.");
    case AvatarDisplay::hidden: return QStringLiteral("Nothing floats on your desktop. Messages and sparks still arrive.");
    }
    return {};
}

// ---- AvatarVisibility

AvatarVisibility AvatarVisibility::fromJson(const QString &text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return {};
    return fromJsonValue(doc.object());
}

AvatarVisibility AvatarVisibility::fromJsonValue(const QJsonValue &value)
{
    if (!value.isObject())
        return {};
    const QJsonObject object = value.toObject();
    const auto hidden = idSet(object.value(QStringLiteral("hidden")));
    const auto popUp = idSet(object.value(QStringLiteral("popUp")));
    // A wrongly typed list discards the display and showOwn as well: {"display": "hidden",
    // "popUp": 5} gives the defaults, so the display becomes always.
    if (!hidden || !popUp)
        return {};
    AvatarVisibility v;
    // An unrecognised display falls back alone and leaves the rest of the object in force.
    v._display = avatarDisplayFromName(object.value(QStringLiteral("display")).toString()).value_or(AvatarDisplay::always);
    // Only a JSON false turns this off; a missing key or a value of another type leaves it on.
    v._showOwn = object.value(QStringLiteral("showOwn")) != QJsonValue(false);
    v._hidden = *hidden;
    v._popUp = *popUp;
    return v;
}

OrderedJson AvatarVisibility::toOrderedJson() const
{
    return OrderedJson::object({
        {QStringLiteral("display"), avatarDisplayName(_display)},
        {QStringLiteral("showOwn"), _showOwn},
        {QStringLiteral("hidden"), sortedArray(_hidden)},
        {QStringLiteral("popUp"), sortedArray(_popUp)},
    });
}

QString AvatarVisibility::toJson() const { return toOrderedJson().toJsonString(); }

// A given set replaces the current one and is not merged with it. An empty set therefore clears
// the list, while an unset optional leaves it as it was.
AvatarVisibility AvatarVisibility::copyWith(const Changes &changes) const
{
    AvatarVisibility v = *this;
    if (changes.display)
        v._display = *changes.display;
    if (changes.showOwn)
        v._showOwn = *changes.showOwn;
    if (changes.hiddenPeople)
        v._hidden = upperCased(*changes.hiddenPeople);
    if (changes.popUpPeople)
        v._popUp = upperCased(*changes.popUpPeople);
    return v;
}

// The set holds the exceptions, so a person who was never mentioned is visible. isAlwaysOn works
// the same way with the pop-up set.
bool AvatarVisibility::isPersonVisible(const QString &personId) const { return !_hidden.contains(personId.toUpper()); }

bool AvatarVisibility::isAlwaysOn(const QString &personId) const { return !_popUp.contains(personId.toUpper()); }

// Visible means removed from the hidden set. Repeating a call changes nothing further, as removing
// an absent identifier or inserting a present one has no effect.
AvatarVisibility AvatarVisibility::withPerson(const QString &personId, bool visible) const
{
    AvatarVisibility v = *this;
    v._hidden = upperCased(_hidden);
    if (visible)
        v._hidden.remove(personId.toUpper());
    else
        v._hidden.insert(personId.toUpper());
    return v;
}

// Turning alwaysOn off adds the person to the pop-up set. The hidden set is untouched, so the two
// choices are independent.
AvatarVisibility AvatarVisibility::withAlwaysOn(const QString &personId, bool alwaysOn) const
{
    AvatarVisibility v = *this;
    v._popUp = upperCased(_popUp);
    if (alwaysOn)
        v._popUp.remove(personId.toUpper());
    else
        v._popUp.insert(personId.toUpper());
    return v;
}

// ---- DeviceSettings

DeviceSettings DeviceSettings::fromJson(const QString &text)
{
    if (text.isEmpty())
        return {};
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return {};
    const QJsonObject o = doc.object();

    // A number that is present but not a number spoils the whole stored object.
    const QJsonValue scale = o.value(QStringLiteral("avatarScale"));
    const QJsonValue popUp = o.value(QStringLiteral("popUpSeconds"));
    // A null counts as absent here: a null avatarScale gives 1.0 and the other settings are still
    // read.
    if ((!isAbsent(scale) && !scale.isDouble()) || (!isAbsent(popUp) && !popUp.isDouble()))
        return {};

    // The two readers carry the defaults: onlyTrue suits flags that start false, unlessFalse those
    // that start true, and a value of another type gives the default. A new flag needs the one
    // that agrees with its initialiser in the class, or an empty file and an object without the
    // key would differ.
    const auto onlyTrue = [&](const char *key) { return o.value(QLatin1String(key)) == QJsonValue(true); };
    const auto unlessFalse = [&](const char *key) { return o.value(QLatin1String(key)) != QJsonValue(false); };

    DeviceSettings s;
    s._visibility = AvatarVisibility::fromJsonValue(o.value(kVisibility));
    s._workMode = onlyTrue("workMode");
    s._sparksEnabled = unlessFalse("sparksEnabled");
    s._sound = unlessFalse("sound");
    s._reduceMotion = onlyTrue("reduceMotion");
    // The default is chosen before clamping, and numbers out of range are moved to the nearest
    // bound: 0.2 becomes 0.6 and 3 becomes 1.5.
    s._avatarScale = std::clamp(isAbsent(scale) ? 1.0 : scale.toDouble(), 0.6, 1.5);
    s._peekWhenIdle = unlessFalse("peek");
    s._floatOnStart = unlessFalse("floatStart");
    s._hideWhenSharing = unlessFalse("hideSharing");
    s._notifications = unlessFalse("notify");
    s._launchAtLogin = onlyTrue("atLogin");
    s._spots = readSpots(o.value(QStringLiteral("spots")));
    // Clamp before the conversion so that huge stored numbers cannot overflow the int.
    s._popUpSeconds = isAbsent(popUp) ? 30 : static_cast<int>(std::trunc(std::clamp(popUp.toDouble(), 5.0, 600.0)));
    s._keepFriendsWithApp = unlessFalse("keepWithApp");
    return s;
}

// Several keys differ from their field names, such as "peek", "floatStart" and "notify", so they
// have to be changed together with fromJson. The spots come out in key order because QMap is
// sorted.
QString DeviceSettings::toJson() const
{
    OrderedJson spots = OrderedJson::object();
    for (auto it = _spots.begin(); it != _spots.end(); ++it) {
        spots.insert(it.key(), OrderedJson::object({
                                   {QStringLiteral("edge"), dockEdgeName(it.value().edge)},
                                   {QStringLiteral("along"), it.value().along},
                               }));
    }
    return OrderedJson::object({
                                   {kVisibility, _visibility.toOrderedJson()},
                                   {QStringLiteral("workMode"), _workMode},
                                   {QStringLiteral("sparksEnabled"), _sparksEnabled},
                                   {QStringLiteral("sound"), _sound},
                                   {QStringLiteral("reduceMotion"), _reduceMotion},
                                   {QStringLiteral("avatarScale"), _avatarScale},
                                   {QStringLiteral("peek"), _peekWhenIdle},
                                   {QStringLiteral("floatStart"), _floatOnStart},
                                   {QStringLiteral("hideSharing"), _hideWhenSharing},
                                   {QStringLiteral("notify"), _notifications},
                                   {QStringLiteral("atLogin"), _launchAtLogin},
                                   {QStringLiteral("popUpSeconds"), _popUpSeconds},
                                   {QStringLiteral("keepWithApp"), _keepFriendsWithApp},
                                   {QStringLiteral("spots"), spots},
                               })
        .toJsonString();
}

std::optional<DockPlacement> DeviceSettings::spotFor(const QString &personId) const
{
    if (auto it = _spots.constFind(personId); it != _spots.constEnd())
        return *it;
    if (auto it = _spots.constFind(personId.toUpper()); it != _spots.constEnd())
        return *it;
    // Reached only when both direct look-ups miss. With "aBc" stored and "abc" asked for, neither
    // "abc" nor "ABC" is a key, but this scan finds it. If several keys match, the first in map
    // order wins.
    for (auto it = _spots.constBegin(); it != _spots.constEnd(); ++it) {
        if (it.key().compare(personId, Qt::CaseInsensitive) == 0)
            return *it;
    }
    return std::nullopt;
}

// A field of Changes takes effect only through its own test here, so a new setting needs a line in
// this list as well as in fromJson and toJson.
DeviceSettings DeviceSettings::copyWith(const Changes &c) const
{
    DeviceSettings s = *this;
    if (c.visibility)
        s._visibility = *c.visibility;
    if (c.workMode)
        s._workMode = *c.workMode;
    if (c.sparksEnabled)
        s._sparksEnabled = *c.sparksEnabled;
    if (c.sound)
        s._sound = *c.sound;
    if (c.reduceMotion)
        s._reduceMotion = *c.reduceMotion;
    // Uses the same bounds as fromJson, so a scale set here survives being stored and read back.
    if (c.avatarScale)
        s._avatarScale = std::clamp(*c.avatarScale, 0.6, 1.5);
    if (c.peekWhenIdle)
        s._peekWhenIdle = *c.peekWhenIdle;
    if (c.floatOnStart)
        s._floatOnStart = *c.floatOnStart;
    if (c.hideWhenSharing)
        s._hideWhenSharing = *c.hideWhenSharing;
    if (c.notifications)
        s._notifications = *c.notifications;
    if (c.launchAtLogin)
        s._launchAtLogin = *c.launchAtLogin;
    // Replaces the whole map and keeps its keys as given; to set one person's spot and keep the
    // others, use withSpot.
    if (c.spots)
        s._spots = *c.spots;
    if (c.popUpSeconds)
        s._popUpSeconds = *c.popUpSeconds;
    if (c.keepFriendsWithApp)
        s._keepFriendsWithApp = *c.keepFriendsWithApp;
    return s;
}

// Upper-casing the key means that calls for "ab" and then "AB" leave one entry, with the later
// placement. It is also the second form that spotFor tries.
DeviceSettings DeviceSettings::withSpot(const QString &personId, DockPlacement placement) const
{
    DeviceSettings s = *this;
    s._spots.insert(personId.toUpper(), placement);
    return s;
}

} // namespace zq
