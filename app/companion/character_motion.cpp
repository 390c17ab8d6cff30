/*
 * Animates boxes and peek values per id from a start time, a start value and a target, computing
 * the shown value whenever it is asked for. aim sets targets and starts one shared periodic frame;
 * that frame only retires finished animations and calls onFrame, so box and peek do not depend on
 * its rate. A start time of -1 means at rest on the target.
 */
#include "app/companion/character_motion.h"

#include "zq_paint/easing.h"

namespace zq {

namespace {

QRectF between(const QRectF &a, const QRectF &b, double t)
{
    return QRectF(lerp(a.x(), b.x(), t), lerp(a.y(), b.y(), t), lerp(a.width(), b.width(), t), lerp(a.height(), b.height(), t));
}

} // namespace

CharacterMotion::CharacterMotion(Clock &clock, Timers &timers, double frameSeconds, double moveSeconds, double peekSeconds)
    : _clock(clock), _timers(timers), _frameSeconds(frameSeconds), _moveSeconds(moveSeconds), _peekSeconds(peekSeconds)
{
}

CharacterMotion::~CharacterMotion()
{
    _timers.cancel(_frame);
}

void CharacterMotion::aim(const QString &id, const QRectF &box, double peek, bool instantMove, bool instantPeek)
{
    const double now = _clock.now();
    auto it = _shown.find(id);
    if (it == _shown.end()) {
        Shown s;
        s.from = s.to = box;
        s.peekFrom = s.peekTo = peek;
        _shown.insert(id, s);
        return;
    }
    // Both shown values are read before the record changes, since box and peek compute from it. A
    // walk redirected halfway thus goes on from where it shows instead of jumping.
    const QRectF current = this->box(id);
    const double currentPeek = this->peek(id);
    Shown &s = *it;
    // Move and peek are tested apart, and an unchanged target keeps its start time, so repeated
    // calls with the same box do not restart a walk.
    if (s.to != box) {
        s.from = instantMove ? box : current;
        s.to = box;
        s.moveStart = instantMove ? -1 : now;
    }
    if (s.peekTo != peek) {
        s.peekFrom = instantPeek ? peek : currentPeek;
        s.peekTo = peek;
        s.peekStart = instantPeek ? -1 : now;
    }
    if ((s.moveStart >= 0 || s.peekStart >= 0) && !_frame)
        _frame = _timers.periodic(_frameSeconds, [this] { _tick(); });
}

void CharacterMotion::forget(const QString &id)
{
    _shown.remove(id);
}

QRectF CharacterMotion::box(const QString &id) const
{
    const auto it = _shown.constFind(id);
    if (it == _shown.cend())
        return {};
    if (it->moveStart < 0)
        return it->to;
    return between(it->from, it->to, inOut(clamp01((_clock.now() - it->moveStart) / _moveSeconds)));
}

double CharacterMotion::peek(const QString &id) const
{
    const auto it = _shown.constFind(id);
    if (it == _shown.cend())
        return 0;
    if (it->peekStart < 0)
        return it->peekTo;
    return lerp(it->peekFrom, it->peekTo, outBack(clamp01((_clock.now() - it->peekStart) / _peekSeconds)));
}

void CharacterMotion::_tick()
{
    const double now = _clock.now();
    bool running = false;
    for (Shown &s : _shown) {
        if (s.moveStart >= 0 && now - s.moveStart >= _moveSeconds)
            s.moveStart = -1;
        if (s.peekStart >= 0 && now - s.peekStart >= _peekSeconds)
            s.peekStart = -1;
        running = running || s.moveStart >= 0 || s.peekStart >= 0;
    }
    // The frame is cleared before onFrame runs, so running() is already false in that last call,
    // which shows everything on its target.
    if (!running) {
        _timers.cancel(_frame);
        _frame = 0;
    }
    if (onFrame)
        onFrame();
}

} // namespace zq
