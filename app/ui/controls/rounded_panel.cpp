#include "app/ui/controls/rounded_panel.h"

#include <QPainter>
#include <QPainterPath>

namespace zq {

RoundedPanel::RoundedPanel(qreal radius, const QColor &colour, QWidget *parent)
    : QWidget(parent), _radius(radius), _colour(colour)
{
}

void RoundedPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), _radius, _radius);
    painter.fillPath(shape, _colour);
}

} // namespace zq
