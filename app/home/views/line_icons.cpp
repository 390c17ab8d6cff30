/*
 * Draws the line icons from code, so they stay sharp at any size and take any colour. path() gives
 * the shape in 24-unit coordinates, paint() scales it into a box and strokes it, and icon() has
 * paint() draw into a transparent pixmap. No state is kept between calls.
 */
#include "app/home/views/line_icons.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>

namespace zq {

// Y grows downwards. Each moveTo() starts a separate stroke within the one path. The switch has no
// default, so a new icon needs its own case here or its path stays empty.
QPainterPath LineIcons::path(LineIcon icon)
{
    QPainterPath p;
    switch (icon) {
    case LineIcon::chats:
        p.addRoundedRect(QRectF(3, 4, 18, 13), 5, 5);
        // The bubble's lower edge is at 4 + 13 = 17, where the tail leaves and rejoins it.
        p.moveTo(8, 17);
        p.lineTo(6, 21);
        p.lineTo(12, 17);
        break;
    case LineIcon::paw:
        p.addEllipse(QRectF(7, 12, 10, 8));
        p.addEllipse(QRectF(4, 8, 3.5, 4.5));
        p.addEllipse(QRectF(8.5, 4, 3.2, 4.5));
        p.addEllipse(QRectF(12.5, 4, 3.2, 4.5));
        p.addEllipse(QRectF(16.5, 8, 3.5, 4.5));
        break;
    case LineIcon::sofa:
        p.addRoundedRect(QRectF(5, 6, 14, 7), 2, 2);
        p.addRoundedRect(QRectF(2, 10, 20, 7), 2.5, 2.5);
        p.moveTo(5, 17);
        p.lineTo(5, 20);
        p.moveTo(19, 17);
        p.lineTo(19, 20);
        break;
    case LineIcon::brush:
        p.moveTo(20, 3);
        p.lineTo(11, 12);
        // Starts a new subpath at the handle's end, so that closeSubpath() returns to (11, 12) and
        // not to the handle's tip at (20, 3).
        p.moveTo(11, 12);
        p.cubicTo(7, 12, 6, 15, 6, 17);
        p.cubicTo(6, 19, 4, 20, 3, 20);
        p.cubicTo(7, 21, 12, 20, 12, 15);
        p.closeSubpath();
        break;
    case LineIcon::gear:
        p.addEllipse(QPointF(12, 12), 3, 3);
        for (int i = 0; i < 8; ++i) {
            // The point is turned about the origin first and then moved to the centre. For i = 2,
            // a quarter turn, the tooth runs from (18, 12) to (21, 12).
            const QTransform turn = QTransform().translate(12, 12).rotate(45.0 * i);
            p.moveTo(turn.map(QPointF(0, -6)));
            p.lineTo(turn.map(QPointF(0, -9)));
        }
        p.addEllipse(QPointF(12, 12), 6.5, 6.5);
        break;
    case LineIcon::dots:
        p.addEllipse(QPointF(12, 5.5), 1.4, 1.4);
        p.addEllipse(QPointF(12, 12), 1.4, 1.4);
        p.addEllipse(QPointF(12, 18.5), 1.4, 1.4);
        break;
    case LineIcon::info:
        p.addEllipse(QPointF(12, 12), 9, 9);
        p.moveTo(12, 11);
        p.lineTo(12, 17);
        p.addEllipse(QPointF(12, 7.5), 0.6, 0.6);
        break;
    case LineIcon::paste:
        p.addRoundedRect(QRectF(5, 5, 14, 16), 2, 2);
        p.addRoundedRect(QRectF(9, 3, 6, 4), 1, 1);
        p.moveTo(8.5, 12);
        p.lineTo(15.5, 12);
        p.moveTo(8.5, 16);
        p.lineTo(13.5, 16);
        break;
    case LineIcon::clock:
        p.addEllipse(QPointF(12, 12), 8.5, 8.5);
        p.moveTo(12, 7);
        p.lineTo(12, 12);
        p.lineTo(15.5, 14);
        break;
    case LineIcon::eye:
        p.moveTo(2.5, 12);
        p.cubicTo(6, 5.5, 18, 5.5, 21.5, 12);
        p.cubicTo(18, 18.5, 6, 18.5, 2.5, 12);
        p.addEllipse(QPointF(12, 12), 3, 3);
        break;
    // Both pins share one outline; paint() makes the difference by filling one of them.
    case LineIcon::pin:
    case LineIcon::pinFilled:
        p.moveTo(9, 3);
        p.lineTo(15, 3);
        p.lineTo(14, 9);
        p.lineTo(17.5, 13.5);
        p.lineTo(6.5, 13.5);
        p.lineTo(10, 9);
        p.closeSubpath();
        p.moveTo(12, 13.5);
        p.lineTo(12, 21);
        break;
    case LineIcon::check:
        p.moveTo(5, 12.5);
        p.lineTo(10, 17);
        p.lineTo(19, 7);
        break;
    case LineIcon::close:
        p.moveTo(7, 7);
        p.lineTo(17, 17);
        p.moveTo(17, 7);
        p.lineTo(7, 17);
        break;
    }
    return p;
}

void LineIcons::paint(QPainter &painter, LineIcon icon, const QRectF &box, const QColor &colour)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.topLeft());
    painter.scale(box.width() / 24.0, box.height() / 24.0);
    // The pen is scaled with the shape: in a 20-pixel box the stroke is 1.8 * 20 / 24 = 1.5 pixels
    // wide.
    QPen pen(colour, 1.8);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    // Open strokes must stay unfilled, because a brush fills them as if they were closed: the
    // check mark would become a triangle.
    const bool filled = icon == LineIcon::pinFilled || icon == LineIcon::dots;
    painter.setBrush(filled ? QBrush(colour) : Qt::NoBrush);
    painter.drawPath(path(icon));
    painter.restore();
}

QIcon LineIcons::icon(LineIcon icon, const QColor &colour, int size)
{
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    // At a ratio of 2, a size of 20 gives 40 device pixels. Setting the ratio on the pixmap lets
    // the painting go on in units of 20.
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap's content is undefined, so it is cleared first.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(painter, icon, QRectF(0, 0, size, size), colour);
    painter.end();
    return QIcon(pixmap);
}

} // namespace zq
