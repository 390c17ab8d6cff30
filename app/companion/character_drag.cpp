/*
 * Moves one carried item by pointer steps, then holds it where it was dropped until the settle
 * hook gets its final spot. start has to run before moveBy and drop, because it sets the position
 * and origin they build on. Waiting items have one timer per id, so several can wait while another
 * is carried.
 */
#include "app/companion/character_drag.h"

namespace zq {

CharacterDrag::CharacterDrag(Timers &timers, double settleDelay, Hooks hooks)
    : _timers(timers), _settleDelay(settleDelay), _hooks(std::move(hooks))
{
}

CharacterDrag::~CharacterDrag()
{
    for (const Timers::Id timer : std::as_const(_settleTimers))
        _timers.cancel(timer);
}

void CharacterDrag::start(const QString &id, QPointF topLeft)
{
    if (const Timers::Id timer = _settleTimers.take(id))
        _timers.cancel(timer);
    _origin = _hooks.origin();
    _carried = id;
    _position = topLeft;
}

void CharacterDrag::moveBy(QPointF delta)
{
    if (!_carried)
        return;
    // The overlay may have moved on the desktop since the last step: the friend stays under the pointer.
    const QPointF origin = _hooks.origin();
    // With a delta of (5, 0) and an origin that went from (0, 0) to (10, 0), the position grows by
    // (15, 0).
    _position += delta + (origin - _origin);
    _origin = origin;
    _hooks.changed();
}

void CharacterDrag::drop(const QString &id)
{
    const QPointF pos = _position;
    _carried.reset();
    _dropped.insert(id, pos);
    if (_hooks.settlesAtOnce(pos)) {
        _settle(id);
        return;
    }
    const LifetimeGuard::Token alive = _lifetime.token();
    _settleTimers.insert(id, _timers.singleShot(_settleDelay, [this, id, alive] {
        if (alive.alive())
            _settle(id);
    }));
    _hooks.changed();
}

void CharacterDrag::_settle(const QString &id)
{
    if (const Timers::Id timer = _settleTimers.take(id))
        _timers.cancel(timer);
    const QPointF pos = _dropped.take(id);
    _hooks.settle(id, pos);
}

} // namespace zq
