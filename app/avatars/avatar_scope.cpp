/*
 * Keeps the avatar store as a dynamic property on a scope object and looks it up along the parent
 * chain. The nearest object that has the property wins, so an inner scope overrides an outer one.
 */
#include "app/avatars/avatar_scope.h"

#include "app/avatars/avatar_store.h"

#include <QObject>
#include <QPointer>
#include <QVariant>

namespace zq {

namespace {
constexpr char scopeProperty[] = "zq.avatarStore";
}

void AvatarScope::place(QObject &root, AvatarStore *store)
{
    // Stored as a plain QObject pointer, the same type that maybeOf reads back before it casts
    // down.
    root.setProperty(scopeProperty, QVariant::fromValue(static_cast<QObject *>(store)));
}

AvatarStore *AvatarScope::maybeOf(const QObject *context)
{
    for (const QObject *object = context; object; object = object->parent()) {
        const QVariant held = object->property(scopeProperty);
        // A scope placed with a null store still counts: the search ends there with null and does
        // not go on to an outer scope.
        if (held.isValid())
            return qobject_cast<AvatarStore *>(held.value<QObject *>());
    }
    return nullptr;
}

} // namespace zq
