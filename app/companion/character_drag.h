#pragma once

#include "zq_core/lifetime_guard.h"
#include "zq_core/timers.h"

#include <QHash>
#include <QPointF>
#include <QString>

#include <functional>
#include <optional>

namespace zq {

// A friend carried across the desktop: picked up, moved with the pointer (also while the overlay's
// own origin shifts under it), dropped, and after a pause settled into its new spot. A drop where it
// settles at once settles then; picking the same friend up again before the pause ends keeps it.
class CharacterDrag {
public:
    struct Hooks {
        // The overlay's origin on the desktop now.
        std::function<QPointF()> origin;
        // Whether a friend dropped with its top-left at `pos` settles at once.
        std::function<bool(QPointF pos)> settlesAtOnce;
        // The friend `id` settles where it was dropped.
        std::function<void(const QString &id, QPointF pos)> settle;
        // Something a drag changes moved: the overlay lays itself out again.
        std::function<void()> changed;
    };

    CharacterDrag(Timers &timers, double settleDelay, Hooks hooks);
    ~CharacterDrag();
    CharacterDrag(const CharacterDrag &) = delete;
    CharacterDrag &operator=(const CharacterDrag &) = delete;

    void start(const QString &id, QPointF topLeft);
    void moveBy(QPointF delta);
    void drop(const QString &id);

    // The friend being carried and where its top-left is; the dropped ones wait where they fell.
    const std::optional<QString> &carried() const { return _carried; }
    QPointF position() const { return _position; }
    const QHash<QString, QPointF> &dropped() const { return _dropped; }

private:
    void _settle(const QString &id);

    Timers &_timers;
    double _settleDelay;
    Hooks _hooks;
    std::optional<QString> _carried;
    QPointF _position;
    QPointF _origin;
    QHash<QString, QPointF> _dropped;
    QHash<QString, Timers::Id> _settleTimers;
    LifetimeGuard _lifetime;
};

} // namespace zq
