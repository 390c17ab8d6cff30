#pragma once

class QObject;

namespace zq {

class AvatarStore;

// Hands the avatar store to every object below a scope: a view finds it by walking up its parents.
class AvatarScope {
public:
    // Makes `root` the scope of `store` for everything parented under it.
    static void place(QObject &root, AvatarStore *store);
    // The store of the nearest scope at or above `context`, or none.
    static AvatarStore *maybeOf(const QObject *context);
};

} // namespace zq
