#pragma once

#include "zq_scenes/image_stream.h"
#include "zq_scenes/show_frame.h"

#include "zq_core/catalogue.h"
#include "zq_core/clock.h"
#include "zq_core/timers.h"

#include <QList>
#include <QMetaObject>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace zq {

// Plays one spark show over the whole of its parent: the scene with the sender's avatar, the title and
// message for sparks without a scene, a fade in and out, and dismissal by a click anywhere or Escape.
// It calls onDone exactly once: when the show's time has run out, or at the first click or Escape. It
// never hides or removes itself; its owner drops it after onDone.
class SparkPlayer : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        Spark spark{};
        QString note{};               // the moment's own message, "" when there is none
        ImageProvider avatar{};       // the sender's avatar; empty for none
        std::function<void()> onDone{}; // told once that the show is over
        bool partner = false;         // sent in the partner tone
        bool reduceMotion = false;    // a still, short show
        double fallbackSeconds = 4.0; // length of a spark without a table length, clamped to 3..5
        QList<ImageProvider> characters = defaultCharacters();
    };

    SparkPlayer(Fields fields, Clock &clock, Timers &timers, QWidget *parent = nullptr);
    ~SparkPlayer() override;

    // The shipped pictures that "parade" shows: bunny, panda, cat and penguin.
    static QList<ImageProvider> defaultCharacters();

    const Spark spark;
    const QString note;
    const ImageProvider avatar;
    const std::function<void()> onDone;
    const bool partner;
    const bool reduceMotion;
    const double fallbackSeconds;
    const QList<ImageProvider> characters;

    // Seconds since the show began, as of the last tick.
    double showTime() const { return _time; }
    double opacity() const { return ShowFrame::opacityAt(_time, _seconds(), reduceMotion); }
    bool done() const { return _done; }
    const ShowFrame &frame() const { return _frame; }
    QString label() const { return _frame.label(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    friend class SparkPlayerAccessible;
    double _seconds() const;
    void _tick();
    void _finish();

    Clock &_clockSource;
    Timers &_timers;
    ShowFrame _frame;
    double _start = 0;
    double _duration = 0; // the clock's duration, whole milliseconds
    double _time = 0;
    Timers::Id _ticker = 0;
    Timers::Id _completion = 0;
    std::shared_ptr<ImageStream> _avatarStream;
    QMetaObject::Connection _avatarListener;
    QList<std::shared_ptr<ImageStream>> _characterStreams;
    bool _pressed = false;
    bool _focusedOnce = false;
    bool _done = false;
};

} // namespace zq
