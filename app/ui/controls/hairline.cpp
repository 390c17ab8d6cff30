#include "app/ui/controls/hairline.h"

#include "app/ui/theme.h"

#include <QPainter>

#include <cmath>

namespace zq {

Hairline::Hairline(Qt::Orientation orientation, QWidget *parent) : QFrame(parent), _orientation(orientation)
{
    if (orientation == Qt::Horizontal)
        setFixedHeight(1);
    else
        setFixedWidth(1);
}

qreal Hairline::weight(const QPainter &painter)
{
    // The scale the painter really draws at: a widget rendered into a picture of another density
    // reports its screen's ratio, its painter the picture's.
    const QTransform toDevice = painter.deviceTransform();
    const qreal ratio = std::max(std::abs(toDevice.m11()), std::abs(toDevice.m22()));
    if (ratio <= 0)
        return 1.0;
    return std::max(1.0, std::floor(ratio + 0.01)) / ratio;
}

QRectF Hairline::snapped(const QPainter &painter, const QRectF &rect)
{
    // The device transform holds the density and where the widget sits on the device.
    const QTransform toDevice = painter.deviceTransform();
    const QTransform back = toDevice.inverted();
    const auto snap = [&](const QPointF &point) {
        const QPointF device = toDevice.map(point);
        return back.map(QPointF(std::round(device.x()), std::round(device.y())));
    };
    return QRectF(snap(rect.topLeft()), snap(rect.bottomRight()));
}

QRectF Hairline::borderPath(const QPainter &painter, const QRectF &rect)
{
    const qreal half = weight(painter) / 2;
    return snapped(painter, rect).adjusted(half, half, -half, -half);
}

void Hairline::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const qreal line = weight(painter);
    const QRectF box = snapped(painter, QRectF(rect()));
    const QRectF drawn = _orientation == Qt::Horizontal ? QRectF(box.left(), box.top(), box.width(), line)
                                                        : QRectF(box.left(), box.top(), line, box.height());
    painter.fillRect(drawn, theme().divider());
}

} // namespace zq
