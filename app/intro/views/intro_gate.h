#pragma once

#include "app/intro/intro_gate_model.h"
#include "app/intro/views/intro_tour.h"
#include "zq_motion/frame_source.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

namespace zq {



// Shows the intro tour once per installation over its child: nothing while the preferences are
// being read, then the tour until it ends (by "Skip intro" or "Start", remembered for good), then
// the child.
class IntroGate : public QWidget {
    Q_OBJECT
public:
    // `prefs`, `timers` and the motion services must outlive the gate; the gate takes the child.
    IntroGate(QWidget *child, Prefs &prefs, Timers &timers, MotionServices motion, QWidget *parent = nullptr);

    IntroGateModel &model() { return _model; }
    IntroTour *tour() const { return _tour; }
    QWidget *child() const { return _child; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _refresh();

    IntroGateModel _model;
    Timers &_timers;
    MotionServices _motion;
    QPointer<QWidget> _child;
    QPointer<IntroTour> _tour;
};

// Shows the tour again over the window of `context`, whatever the preference holds and without
// touching it; completes when the tour ends.
QCoro::Task<void> replayIntro(QWidget *context, Timers &timers, MotionServices motion);

} // namespace zq
