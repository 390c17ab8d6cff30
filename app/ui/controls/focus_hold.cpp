#include "app/ui/controls/focus_hold.h"

#include <QApplication>
#include <QKeyEvent>

namespace zq {

namespace {

bool takesTabFocus(const QWidget *widget)
{
    return (widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled() && widget->isVisible() && !widget->focusProxy();
}

// Every visible hold, front ones last.
QList<FocusHold *> &holds()
{
    static QList<FocusHold *> all;
    return all;
}

} // namespace

FocusHold::FocusHold(QWidget *layer) : QObject(layer), _layer(layer)
{
    layer->installEventFilter(this);
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { _focusMoved(now); });
    if (layer->isVisible())
        _shown();
}

FocusHold::~FocusHold()
{
    holds().removeAll(this);
}

QList<QWidget *> FocusHold::stopsIn(QWidget *area)
{
    QList<QWidget *> stops;
    for (QWidget *widget = area->nextInFocusChain(); widget && widget != area; widget = widget->nextInFocusChain())
        if (area->isAncestorOf(widget) && takesTabFocus(widget))
            stops.append(widget);
    return stops;
}

bool FocusHold::moveWithin(QWidget *area, bool next)
{
    const QList<QWidget *> stops = stopsIn(area);
    if (stops.isEmpty())
        return false;
    const int at = int(stops.indexOf(QApplication::focusWidget()));
    const int count = int(stops.size());
    const int to = at < 0 ? (next ? 0 : count - 1) : (at + (next ? 1 : count - 1)) % count;
    stops[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

// Where the focus is in the layer's window, also while the window is not the active one.
static QWidget *focusIn(const QWidget *layer)
{
    QWidget *focus = QApplication::focusWidget();
    return focus && focus->window() == layer->window() ? focus : layer->window()->focusWidget();
}

bool FocusHold::holding() const
{
    // Only the front hold of those showing in this window keeps the keyboard.
    if (!_layer->isVisible())
        return false;
    for (auto it = holds().crbegin(); it != holds().crend(); ++it)
        if ((*it)->_layer->window() == _layer->window() && (*it)->_layer->isVisible())
            return *it == this;
    return false;
}

void FocusHold::_shown()
{
    holds().removeAll(this);
    holds().append(this);
    QWidget *focus = focusIn(_layer);
    if (focus && !_layer->isAncestorOf(focus))
        _before = focus;
    if (!focus || !_layer->isAncestorOf(focus))
        moveWithin(_layer, true);
}

void FocusHold::_hidden()
{
    const bool wasFront = !holds().isEmpty() && holds().last() == this;
    holds().removeAll(this);
    QWidget *focus = focusIn(_layer);
    const bool lost = !focus || _layer->isAncestorOf(focus) || !focus->isVisible();
    if (wasFront && lost) {
        if (!holds().isEmpty() && holds().last()->_layer->isVisible())
            moveWithin(holds().last()->_layer, true);
        else if (_before && _before->isVisible() && _before->isEnabled())
            _before->setFocus(Qt::OtherFocusReason);
    }
    _before = nullptr;
}

void FocusHold::_focusMoved(QWidget *now)
{
    // Whatever put the focus behind the card (a layer rebuilt below it, a click through), it comes back.
    if (!holding() || !now || _layer->isAncestorOf(now) || now->window() != _layer->window())
        return;
    if (!_before || !_before->isVisible())
        _before = now;
    moveWithin(_layer, true);
}

bool FocusHold::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _layer) {
        if (event->type() == QEvent::Show)
            _shown();
        else if (event->type() == QEvent::Hide)
            _hidden();
        return false;
    }
    if (event->type() != QEvent::KeyPress || !holding())
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    const bool tab = key->key() == Qt::Key_Tab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    const bool backtab = key->key() == Qt::Key_Backtab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (!tab && !backtab)
        return false;
    // Only keys meant for this window: the card is in it.
    auto *target = qobject_cast<QWidget *>(watched);
    if (!target || target->window() != _layer->window())
        return false;
    // A card with nothing to stop at leaves the keys alone.
    return moveWithin(_layer, tab && !(key->modifiers() & Qt::ShiftModifier));
}

} // namespace zq
