#pragma once

#include "zq_motion/character/look.h"
#include "zq_motion/frame_source.h"
#include "zq_motion/motion_budget.h"

#include <QImage>
#include <QObject>
#include <QPainter>
#include <QSizeF>
#include <QString>

namespace zq {

// The animated view of one drawn character, without a widget: a screen owns one, calls paint()
// from its paint event and repaints on changed(). It plays a gesture once for 5.5 s at the
// display's frame rate, then rests: a cached still image that breathes and blinks, advanced twelve
// times a second while the motion budget allows idle motion, and otherwise still.
class DrawnCharacter : public QObject {
    Q_OBJECT
public:
    // What the screen shows; set every field.
    struct Config {
        CharacterLook look{QStringLiteral("fox")};
        QString gesture = QStringLiteral("idle"); // "idle" for none
        double width = 240;                        // logical pixels; the height is width × 460 / 400
        bool reduced = false;                      // reduced motion: nothing is animated
        bool sleeping = false;
        bool mirrored = false;
        int replay = 0;   // a change replays the gesture from its start
        QString symbol;   // the gesture's effect emoji; empty for none
        bool peeking = false;
    };

    DrawnCharacter(Config config, MotionServices services, QObject *parent = nullptr);
    ~DrawnCharacter() override;

    const Config &config() const { return _config; }
    // A new configuration: a new gesture or replay number restarts the clock (and wakes the budget
    // unless the gesture is "idle"); anything else only repaints.
    void setConfig(Config config);
    // Set while the screen is not shown (tickers disabled for its part of the tree).
    void setMuted(bool muted);
    bool muted() const { return _muted; }

    QSizeF size() const;
    // Paints the view at (0, 0) of the painter in logical pixels, mirrored when configured.
    // `pixelRatio` is the device pixel ratio of the target (it picks the cached still images).
    void paint(QPainter &painter, double pixelRatio = 2) const;
    // The view as an image of ceil(size × pixelRatio) pixels.
    QImage grab(double pixelRatio = 2) const;

    // The seconds the view draws, this view's resting phase offset (0.00 … 6.99 s) and what runs.
    double time() const { return _time; }
    double offset() const { return _offset; }
    bool ticking() const { return _ticker != 0; }
    bool idleTimerActive() const { return _idleTimer != 0; }
    bool draining() const { return _draining; }

signals:
    // The picture changed: repaint.
    void changed();

private:
    qint64 _stopwatchMicros() const;
    double _elapsed() const;
    bool _greeting() const;
    // The phase offset the painter applies: the view's own while resting on "idle", else 0.
    double _painterOffset() const;
    void _setTime(double time);
    void _schedule();
    void _advance();
    void _idleTick();
    void _stopAll();

    Config _config;
    MotionServices _services;
    double _created;          // clock reading at creation: the stopwatch's zero
    qint64 _start = 0;        // stopwatch microseconds at which the current gesture began
    double _time = 0;
    FrameSource::Id _ticker = 0;
    SharedTicks::Id _idleTimer = 0; // the idle ticks (shared with other resting views)
    Timers::Id _firstFrame = 0;
    MotionBudget::ListenerId _listener = 0;
    bool _muted = false;
    bool _draining = false;
    double _offset;
};

} // namespace zq
