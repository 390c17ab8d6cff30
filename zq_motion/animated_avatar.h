#pragma once

#include "zq_motion/frame_source.h"
#include "zq_motion/motion_budget.h"

#include <QImage>
#include <QObject>
#include <QPainter>
#include <QSizeF>
#include <QString>

namespace zq {

// The particle style of a gesture's effect emoji: "burst", "fall" or "rise".
class AnimatedAvatarSymbols {
public:
    AnimatedAvatarSymbols() = delete;
    static QString styleOf(const QString &symbol);
};

// A friend's picture avatar shown as a living character, without a widget: the picture moves as a
// whole with a motion (poseFor), an emoji badge rides beside its head, and the gesture's effect
// emoji float around it. A gesture plays at the display's frame rate; the resting motion "float"
// runs twelve times a second and only while the motion budget is awake. A screen owns one, calls
// paint() and repaints on changed().
class AnimatedAvatar : public QObject {
    Q_OBJECT
public:
    struct Config {
        QImage image;              // the picture; a null image keeps showing the previous one
        double size = 100;         // the avatar size S in logical pixels
        QString motion = QStringLiteral("float");
        QString symbol;            // effect emoji for particles; empty for none
        bool reduced = false;
        bool mirrored = false;     // flips the picture only
        QString badge;             // emoji beside the head; empty for none
        double imageScale = 1.0;   // the picture's square is imageScale × S
    };

    AnimatedAvatar(Config config, MotionServices services, QObject *parent = nullptr);
    ~AnimatedAvatar() override;

    const Config &config() const { return _config; }
    // A new motion or symbol restarts the clock (and wakes the budget unless the motion is
    // "float"); any other change keeps it.
    void setConfig(Config config);
    void setMuted(bool muted);
    bool muted() const { return _muted; }

    // The box the avatar is laid out in: 1.4 S wide, 1.5 S high. Picture, badge and particles may
    // reach beyond it (nothing is clipped).
    QSizeF boxSize() const;
    // Paints the avatar with its box at (0, 0) of the painter, in logical pixels.
    void paint(QPainter &painter) const;

    double time() const { return _time; }
    double offset() const { return _offset; }
    bool ticking() const { return _ticker != 0; }
    bool idleTimerActive() const { return _idleTimer != 0; }

signals:
    void changed();

private:
    qint64 _stopwatchMicros() const;
    void _schedule();
    void _advance();

    Config _config;
    MotionServices _services;
    QImage _shown; // the last picture that was not null (a new one replaces it only once it exists)
    double _created;
    qint64 _start = 0;
    double _time = 0;
    QString _motion;
    FrameSource::Id _ticker = 0;
    SharedTicks::Id _idleTimer = 0; // the idle ticks (shared with other resting views)
    Timers::Id _firstFrame = 0;
    MotionBudget::ListenerId _listener = 0;
    bool _muted = false;
    double _offset;
};

} // namespace zq
