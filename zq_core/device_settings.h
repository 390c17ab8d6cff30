#pragma once

#include "zq_core/dock_placement.h"
#include "zq_core/ordered_json.h"

#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

class QJsonValue;

namespace zq {

// How friends appear on the desktop; stored by name, in this order.
enum class AvatarDisplay { always, onGreeting, hidden };

QString avatarDisplayName(AvatarDisplay display);
std::optional<AvatarDisplay> avatarDisplayFromName(const QString &name);
// What the settings page shows for each choice.
QString avatarDisplayLabel(AvatarDisplay display);
QString avatarDisplayDescription(AvatarDisplay display);

// Which friends' characters this desktop shows. An immutable value: changes make a new one.
class AvatarVisibility {
public:
    // Any of these replaces the current value in copyWith.
    struct Changes {
        std::optional<AvatarDisplay> display = std::nullopt;
        std::optional<bool> showOwn = std::nullopt;
        std::optional<QSet<QString>> hiddenPeople = std::nullopt;
        std::optional<QSet<QString>> popUpPeople = std::nullopt;
    };

    AvatarVisibility() = default;

    // Never fails: text that is not a readable visibility gives the defaults.
    static AvatarVisibility fromJson(const QString &text);
    static AvatarVisibility fromJsonValue(const QJsonValue &value);
    QString toJson() const;
    OrderedJson toOrderedJson() const;

    AvatarDisplay display() const { return _display; }
    bool showOwn() const { return _showOwn; }
    // Upper-cased identifiers.
    const QSet<QString> &hiddenPeople() const { return _hidden; }
    const QSet<QString> &popUpPeople() const { return _popUp; }

    // Identifiers given in the sets are held upper-cased, as the look-ups expect.
    AvatarVisibility copyWith(const Changes &changes) const;

    // Both compare the identifier upper-cased, so any case gives the same answer.
    bool isPersonVisible(const QString &personId) const;
    bool isAlwaysOn(const QString &personId) const;
    AvatarVisibility withPerson(const QString &personId, bool visible) const;
    AvatarVisibility withAlwaysOn(const QString &personId, bool alwaysOn) const;

    friend bool operator==(const AvatarVisibility &, const AvatarVisibility &) = default;

private:
    AvatarDisplay _display = AvatarDisplay::always;
    bool _showOwn = true;
    QSet<QString> _hidden;
    QSet<QString> _popUp;
};

// The choices that belong to this computer, never sent to the relay. An immutable value.
class DeviceSettings {
public:
    using Spots = QMap<QString, DockPlacement>;

    // The one dock spot for characters without a spot of their own; it is not stored.
    static constexpr DockPlacement defaultDock{DockEdge::bottom, 0.9};

    // Any of these replaces the current value in copyWith; designated initializers read well:
    // settings.copyWith({.workMode = true}).
    struct Changes {
        std::optional<AvatarVisibility> visibility = std::nullopt;
        std::optional<bool> workMode = std::nullopt;
        std::optional<bool> sparksEnabled = std::nullopt;
        std::optional<bool> sound = std::nullopt;
        std::optional<bool> reduceMotion = std::nullopt;
        std::optional<double> avatarScale = std::nullopt; // clamped to 0.6..1.5
        std::optional<bool> peekWhenIdle = std::nullopt;
        std::optional<bool> floatOnStart = std::nullopt;
        std::optional<bool> hideWhenSharing = std::nullopt;
        std::optional<bool> notifications = std::nullopt;
        std::optional<bool> launchAtLogin = std::nullopt;
        std::optional<Spots> spots = std::nullopt;
        std::optional<int> popUpSeconds = std::nullopt; // not clamped here; clamped when read back
        std::optional<bool> keepFriendsWithApp = std::nullopt;
        std::optional<DockPlacement> dock = std::nullopt; // accepted and ignored: the dock is always defaultDock
    };

    DeviceSettings() = default;

    // Never fails: no text, or text that cannot be read, gives the defaults.
    static DeviceSettings fromJson(const QString &text);
    // The stored form, keys in their fixed order.
    QString toJson() const;

    const AvatarVisibility &visibility() const { return _visibility; }
    bool workMode() const { return _workMode; }
    bool sparksEnabled() const { return _sparksEnabled; }
    bool sound() const { return _sound; }
    bool reduceMotion() const { return _reduceMotion; }
    double avatarScale() const { return _avatarScale; }
    bool peekWhenIdle() const { return _peekWhenIdle; }
    bool floatOnStart() const { return _floatOnStart; }
    bool hideWhenSharing() const { return _hideWhenSharing; }
    bool notifications() const { return _notifications; }
    bool launchAtLogin() const { return _launchAtLogin; }
    // Keys as stored: withSpot writes upper-cased keys, a stored file may hold any case.
    const Spots &spots() const { return _spots; }
    int popUpSeconds() const { return _popUpSeconds; }
    bool keepFriendsWithApp() const { return _keepFriendsWithApp; }
    DockPlacement dock() const { return defaultDock; }

    // The spot of one person whatever the case of the identifier or of the stored key:
    // the key as given first, then upper-cased, then any key equal ignoring case.
    std::optional<DockPlacement> spotFor(const QString &personId) const;

    DeviceSettings copyWith(const Changes &changes) const;
    DeviceSettings withSpot(const QString &personId, DockPlacement placement) const;

    friend bool operator==(const DeviceSettings &, const DeviceSettings &) = default;

private:
    AvatarVisibility _visibility;
    bool _workMode = false;
    bool _sparksEnabled = true;
    bool _sound = true;
    bool _reduceMotion = false;
    double _avatarScale = 1.0;
    bool _peekWhenIdle = true;
    bool _floatOnStart = true;
    bool _hideWhenSharing = true;
    bool _notifications = true;
    bool _launchAtLogin = false;
    Spots _spots;
    int _popUpSeconds = 30;
    bool _keepFriendsWithApp = true;
};

} // namespace zq
