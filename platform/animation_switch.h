#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace zq {

// The desktop's own switch for animations, as far as the desktop tells: none while it has said
// nothing (no desktop that answers, or one without such a switch). `changed()` follows its flips.
class AnimationSwitch : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual std::optional<bool> animationsEnabled() const = 0;

signals:
    void changed();
};

// GNOME's "enable-animations" read through the desktop's settings portal on the session bus, or on
// the bus of the named connection.
std::unique_ptr<AnimationSwitch> makePortalAnimationSwitch(const QString &connectionName = {});

} // namespace zq
