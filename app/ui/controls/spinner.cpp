/*
 * Draws a three-quarter ring whose start angle comes from a looping Tween. Showing the widget
 * starts the loop, each step asks for a repaint, paintEvent() reads the current value, and hiding
 * stops it. Without timers _turn stays empty and the arc is painted at turn 0.
 */
#include "app/ui/controls/spinner.h"

#include "app/ui/theme.h"

#include <QPainter>

namespace zq {

Spinner::Spinner(Timers *timers, int size, QColor colour, QWidget *parent)
    : QWidget(parent), _size(size), _colour(std::move(colour))
{
    if (timers) {
        _turn.emplace(*timers, theme().motion.frame);
        _turn->onStep = [this](double) { update(); };
    }
    setAccessibleName(tr("Loading"));
    setFixedSize(size, size);
}

Spinner::~Spinner() = default;

void Spinner::setColour(const QColor &colour)
{
    _colour = colour;
    update();
}

QSize Spinner::sizeHint() const
{
    return {_size, _size};
}

void Spinner::paintArc(QPainter &painter, const QRectF &box, const QColor &colour, double turn)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A box 32 wide gets a stroke of 4; one 12 wide would get 1.5 and is held at 2.
    const qreal stroke = qMax<qreal>(2.0, box.width() / 8.0);
    QPen pen(colour, stroke, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    // Half the stroke is taken off each side, because the pen is centred on the ring and would
    // otherwise be cut at the box's edge.
    const QRectF ring = box.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    // Qt counts sixteenths of a degree anticlockwise from three o'clock. Turn 0 starts at 1440,
    // twelve o'clock; turn 0.25 starts at 0, three o'clock, so a growing turn moves clockwise.
    const int start = static_cast<int>(90 * 16 - turn * 360 * 16);
    painter.drawArc(ring, start, -270 * 16);
    painter.restore();
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintArc(painter, QRectF(rect()), _colour, _turn ? _turn->value() : 0);
}

void Spinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (_turn && !_turn->running())
        _turn->loop(theme().motion.spinnerTurn);
}

void Spinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (_turn)
        _turn->stop();
}

} // namespace zq
