#pragma once

#include "zq_core/clock.h"
#include "zq_core/timers.h"

#include <QHash>
#include <QRectF>
#include <QString>

#include <functional>

namespace zq {

// Where each friend on the desktop shows while it walks to a new place and while its peek out of the
// edge changes. Positions are read from the clock, so a late frame never slows a walk; while anything
// moves, a frame on the timers asks the overlay to place and paint again.
class CharacterMotion {
public:
    CharacterMotion(Clock &clock, Timers &timers, double frameSeconds, double moveSeconds, double peekSeconds);
    ~CharacterMotion();
    CharacterMotion(const CharacterMotion &) = delete;
    CharacterMotion &operator=(const CharacterMotion &) = delete;

    // Where `id` belongs now, and how far it peeks. A new character is put there; a known one walks
    // there (along inOut) from where it shows, unless `instantMove` (it is being dragged), and its peek
    // springs (along outBack) unless `instantPeek`.
    void aim(const QString &id, const QRectF &box, double peek, bool instantMove, bool instantPeek);
    void forget(const QString &id);

    // Where `id` shows now; empty and 0 for a character it does not know.
    QRectF box(const QString &id) const;
    double peek(const QString &id) const;
    bool running() const { return _frame != 0; }

    // Every frame while something moves, and once more when the last move ends.
    std::function<void()> onFrame;

private:
    struct Shown {
        QRectF from;
        QRectF to;
        double moveStart = -1;
        double peekFrom = 0;
        double peekTo = 0;
        double peekStart = -1;
    };
    void _tick();

    Clock &_clock;
    Timers &_timers;
    double _frameSeconds;
    double _moveSeconds;
    double _peekSeconds;
    QHash<QString, Shown> _shown;
    Timers::Id _frame = 0;
};

} // namespace zq
