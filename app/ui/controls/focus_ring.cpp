/*
 * Draws the focus ring as a mouse-transparent child laid over `area`, driven by a filter on the
 * whole application. A focus change reaches _follow, which stores the target and has _watch filter
 * it and its ancestors; _place then works out the geometry and the clip that paintEvent uses. A
 * mouse press sets _byMouse and hides the ring, and the next key press clears it and follows the
 * focus afresh.
 */
#include "app/ui/controls/focus_ring.h"

#include "app/ui/theme.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>

namespace zq {

namespace {
// Room around the control: the gap, the ring and a pixel for its smoothed edge.
constexpr int kMargin = FocusRing::kGap + FocusRing::kWidth + 1;
constexpr qreal kDefaultRadius = 12;
} // namespace

FocusRing::FocusRing(QWidget *area) : QWidget(area), _area(area)
{
    setObjectName(QStringLiteral("zqFocusRing"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { _follow(now); });
}

qreal FocusRing::radiusOf(const QWidget *control)
{
    const QVariant asked = control->property(kRadiusProperty);
    // A negative property value means half the height, for fully round ends. Without the property,
    // a 40 px button gets min(20, 12) = 12 and a 20 px one gets 10.
    if (asked.isValid())
        return asked.toReal() < 0 ? control->height() / 2.0 : asked.toReal();
    if (qobject_cast<const QLineEdit *>(control))
        return theme().radius.field;
    return std::min(control->height() / 2.0, kDefaultRadius);
}

QRectF FocusRing::ringRect(const QWidget *control)
{
    // The stroke's centre line: 2 + 2 / 2 = 3 px out, so the pen covers 2 to 4 px from the
    // control.
    const qreal out = kGap + kWidth / 2.0;
    return QRectF(control->rect()).adjusted(-out, -out, out, out);
}

void FocusRing::_follow(QWidget *now)
{
    _watch(false);
    _target = now;
    const bool shown = now && _area && _area->isAncestorOf(now) && (now->focusPolicy() & Qt::TabFocus) && !_byMouse;
    if (!shown) {
        hide();
        return;
    }
    _watch(true);
    _place();
}

void FocusRing::_watch(bool on)
{
    for (const QPointer<QWidget> &widget : std::as_const(_watched))
        if (widget)
            widget->removeEventFilter(this);
    _watched.clear();
    if (!on || !_target)
        return;
    // A move of an ancestor shifts the control within the area without an event of its own, so the
    // whole chain is watched.
    for (QWidget *widget = _target; widget && widget != _area; widget = widget->parentWidget()) {
        widget->installEventFilter(this);
        _watched.append(widget);
    }
}

void FocusRing::_place()
{
    if (!_target || !_area)
        return;
    // Inside a scrolled list the ring is cut where the list is, as the control is.
    QRect clip = _area->rect();
    for (QWidget *widget = _target; widget && widget != _area; widget = widget->parentWidget()) {
        if (widget->isHidden()) {
            hide();
            return;
        }
        const auto *scroll = qobject_cast<const QAbstractScrollArea *>(widget->parentWidget());
        if (scroll && scroll->viewport() == widget)
            clip &= QRect(widget->mapTo(_area, QPoint(0, 0)), widget->size());
    }
    const QPoint at = _target->mapTo(_area, QPoint(0, 0));
    const QRect box = QRect(at, _target->size()).adjusted(-kMargin, -kMargin, kMargin, kMargin);
    // In the ring's own coordinates: a control at x = 3 puts the box at -2, and the area's edge
    // cuts 2 px off the left.
    _clip = (clip & box).translated(-box.topLeft());
    if (_clip.isEmpty()) {
        hide();
        return;
    }
    setGeometry(box);
    raise();
    show();
    update();
}

bool FocusRing::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (watched->isWidgetType() && !_byMouse) {
            _byMouse = true;
            hide();
        }
        break;
    case QEvent::KeyPress:
        if (_byMouse) {
            // Tab's press arrives before the focus moves, so the ring first goes to the current
            // control and focusChanged then takes it on.
            _byMouse = false;
            _follow(QApplication::focusWidget());
        }
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        if (watched != this && _watched.contains(qobject_cast<QWidget *>(watched)))
            _place();
        break;
    default:
        break;
    }
    return false;
}

void FocusRing::paintEvent(QPaintEvent *)
{
    if (!_target)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(_clip);
    // Lands 3 px outside the control, as in ringRect: the widget reaches 5 px out and the inset
    // takes 2 back.
    const qreal inset = 1 + kWidth / 2.0;
    const QRectF ring = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    const qreal radius = radiusOf(_target) + kGap + kWidth / 2.0;
    painter.setPen(QPen(theme().focus(), kWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(ring, radius, radius);
}

} // namespace zq
