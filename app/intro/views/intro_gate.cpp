/*
 * Switches between the tour and the child according to the model, and can replay the tour without
 * the model. A finished tour calls the model's done(), whose changed signal leads back to
 * _refresh(), the one place that creates or drops the gate's tour. A replay uses its own layer
 * over the window and removes it once the tour has ended.
 */
#include "app/intro/views/intro_gate.h"

#include "app/intro/views/intro_tour.h"

#include <QCoroSignal>
#include <QEvent>

namespace zq {

namespace {

// A layer that keeps the tour over the whole window while the window changes size.
class ReplayLayer : public QWidget {
public:
    explicit ReplayLayer(QWidget *window) : QWidget(window)
    {
        // The layer sits in no layout of the window, so it learns of size changes by watching the
        // window's events.
        window->installEventFilter(this);
        setGeometry(window->rect());
    }
    void fit(QWidget *child) { child->setGeometry(rect()); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
            for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                fit(child);
        }
        return QWidget::eventFilter(watched, event);
    }
};

} // namespace

IntroGate::IntroGate(QWidget *child, Prefs &prefs, Timers &timers, MotionServices motion, QWidget *parent)
    : QWidget(parent), _model(prefs, timers), _timers(timers), _motion(motion), _child(child)
{
    setAccessibleName(tr("Intro gate"));
    if (_child) {
        _child->setParent(this);
        _child->hide();
    }
    connect(&_model, &IntroGateModel::changed, this, &IntroGate::_refresh);
    _refresh();
}

void IntroGate::_refresh()
{
    const std::optional<bool> &seen = _model.seen();
    // An unread preference counts as not touring, and the child stays hidden too, so neither
    // flashes up before the answer is known.
    const bool touring = seen && !*seen;
    if (touring && !_tour) {
        _tour = new IntroTour(_motion, _timers, IntroPages::hiddenFromCapturesHere(), this);
        connect(_tour, &IntroTour::done, &_model, &IntroGateModel::done);
        _tour->setGeometry(rect());
        _tour->show();
    } else if (!touring && _tour) {
        _tour->hide();
        // This runs inside the tour's own done() signal, so the tour must outlive the call;
        // deleting it directly would destroy the sender in the middle of its emission.
        _tour->deleteLater();
        _tour = nullptr;
    }
    if (_child) {
        _child->setGeometry(rect());
        _child->setVisible(seen && *seen);
    }
    // Without a child of its own the gate is a layer over the app: it lets the pointer through
    // by going away whenever no tour shows.
    setVisible(touring || _child);
}

void IntroGate::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (_tour)
        _tour->setGeometry(rect());
    if (_child)
        _child->setGeometry(rect());
}

QCoro::Task<void> replayIntro(QWidget *context, Timers &timers, MotionServices motion)
{
    if (!context || !context->window())
        co_return;
    // The window owns the layer and may destroy it during the wait below; the QPointer then reads
    // null and the clean-up is skipped.
    QPointer<ReplayLayer> layer = new ReplayLayer(context->window());
    auto *tour = new IntroTour(motion, timers, IntroPages::hiddenFromCapturesHere(), layer);
    layer->fit(tour);
    layer->show();
    layer->raise();
    tour->show();
    co_await qCoro(tour, &IntroTour::done);
    if (layer)
        layer->deleteLater();
}

} // namespace zq
