/*
 * Draws the app's line icons from geometry written by hand in a 24-unit box whose y axis points
 * down. path() builds an icon's strokes and solid() the filled shapes of the few that have them;
 * paint() and paintBold() map that box onto the caller's and draw the result, leaving the
 * painter's state as they found it. icon() runs paint() on a transparent pixmap made for the
 * screen's density. Nothing is cached, so paths are built afresh on every call.
 */
#include "app/ui/icons.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>

namespace zq {

namespace {

// The lock's body, kept apart from the shackle so that paint() can fill it alone. It spans 5 to 19
// across and 10.5 to 20.5 down.
QPainterPath lockBody()
{
    QPainterPath body;
    body.addRoundedRect(QRectF(5, 10.5, 14, 10), 2.2, 2.2);
    return body;
}

// A curved arrow around "10": back turns anticlockwise, forward clockwise.
void skipArrow(QPainterPath &path, bool forward)
{
    // Qt measures arc angles anticlockwise from three o'clock. This arc starts at 60 degrees, near
    // (16, 5.1), and sweeps 300 to end at (20, 12). The head sits at the arc's start, which is why
    // the arrow reads as clockwise.
    if (forward) {
        path.arcMoveTo(QRectF(4, 4, 16, 16), 60);
        path.arcTo(QRectF(4, 4, 16, 16), 60, 300);
        path.moveTo(16, 2.5);
        path.lineTo(16, 6.2);
        path.lineTo(12.4, 6.4);
    } else {
        // The forward arrow mirrored about x = 12: 16 becomes 8, 12.4 becomes 11.6, and the sweep
        // changes sign. Without arcMoveTo(), arcTo() would draw a line to the arc from the old
        // position.
        path.arcMoveTo(QRectF(4, 4, 16, 16), 120);
        path.arcTo(QRectF(4, 4, 16, 16), 120, -300);
        path.moveTo(8, 2.5);
        path.lineTo(8, 6.2);
        path.lineTo(11.6, 6.4);
    }
}

// The display under both sharing icons. Its glass runs from 4 to 16 down, so a caller's symbol has
// to fit between those.
void screen(QPainterPath &path)
{
    path.addRoundedRect(QRectF(3, 4, 18, 12), 2, 2);
    path.moveTo(9, 20);
    path.lineTo(15, 20);
    path.moveTo(12, 16);
    path.lineTo(12, 20);
}

} // namespace

// The cases append subpaths to one path; moveTo() lifts the pen, and leaving one out joins two
// strokes. The switch has no default, so a compiler that checks enum switches can point at an icon
// added without a case.
QPainterPath Icons::path(Icon icon)
{
    QPainterPath p;
    switch (icon) {
    case Icon::lock:
        p.addPath(lockBody());
        p.moveTo(8, 10.5);
        p.lineTo(8, 7.5);
        // From 180 degrees a negative sweep runs clockwise: the arc leaves (8, 7.5), passes over
        // the top at (12, 3.5) and lands at (16, 7.5).
        p.arcTo(QRectF(8, 3.5, 8, 8), 180, -180);
        p.lineTo(16, 10.5);
        break;
    case Icon::lockOpen:
        p.addPath(lockBody());
        p.moveTo(8, 10.5);
        p.lineTo(8, 7.5);
        p.arcTo(QRectF(8, 3.5, 8, 8), 180, -180);
        // The right leg stops at 8, 2.5 units above the body's top edge at 10.5, so the shackle
        // hangs open.
        p.lineTo(16, 8);
        break;
    case Icon::copy:
        p.addRoundedRect(QRectF(8.5, 8.5, 11.5, 12.5), 2, 2);
        // Only the part of the back sheet that shows is drawn: it starts on the front sheet's top
        // edge and ends on its left edge at (8.5, 16.5).
        p.moveTo(15.5, 8.5);
        p.lineTo(15.5, 5);
        p.quadTo(15.5, 3.5, 14, 3.5);
        p.lineTo(5.5, 3.5);
        p.quadTo(4, 3.5, 4, 5);
        p.lineTo(4, 15);
        p.quadTo(4, 16.5, 5.5, 16.5);
        p.lineTo(8.5, 16.5);
        break;
    case Icon::devices:
        p.addRoundedRect(QRectF(2.5, 5, 13, 9.5), 1.5, 1.5);
        p.moveTo(1.5, 17.5);
        p.lineTo(13, 17.5);
        p.addRoundedRect(QRectF(16.5, 8, 5.5, 11), 1.2, 1.2);
        break;
    case Icon::key:
        p.addEllipse(QRectF(3, 9, 7, 7));
        p.moveTo(10, 12.5);
        p.lineTo(21, 12.5);
        p.moveTo(17.5, 12.5);
        p.lineTo(17.5, 16);
        p.moveTo(20.5, 12.5);
        p.lineTo(20.5, 15);
        break;
    case Icon::laptop:
        p.addRoundedRect(QRectF(4.5, 5, 15, 10.5), 1.5, 1.5);
        p.moveTo(2, 19);
        p.lineTo(22, 19);
        break;
    case Icon::desktop:
        p.addRoundedRect(QRectF(2.5, 4, 19, 12.5), 1.5, 1.5);
        p.moveTo(12, 16.5);
        p.lineTo(12, 20);
        p.moveTo(7.5, 20);
        p.lineTo(16.5, 20);
        break;
    case Icon::chevronDown:
        p.moveTo(6, 9.5);
        p.lineTo(12, 15.5);
        p.lineTo(18, 9.5);
        break;
    case Icon::chevronRight:
        p.moveTo(9.5, 6);
        p.lineTo(15.5, 12);
        p.lineTo(9.5, 18);
        break;
    case Icon::close:
        p.moveTo(6, 6);
        p.lineTo(18, 18);
        p.moveTo(18, 6);
        p.lineTo(6, 18);
        break;
    case Icon::chats:
        p.addRoundedRect(QRectF(3, 4, 18, 13), 5, 5);
        p.moveTo(8, 17);
        p.lineTo(6, 21);
        p.lineTo(12, 17);
        break;
    case Icon::paw:
        p.addEllipse(QRectF(7, 12, 10, 8));
        p.addEllipse(QRectF(4, 8, 3.5, 4.5));
        p.addEllipse(QRectF(8.5, 4, 3.2, 4.5));
        p.addEllipse(QRectF(12.5, 4, 3.2, 4.5));
        p.addEllipse(QRectF(16.5, 8, 3.5, 4.5));
        break;
    case Icon::sofa:
        p.addRoundedRect(QRectF(5, 6, 14, 7), 2, 2);
        p.addRoundedRect(QRectF(2, 10, 20, 7), 2.5, 2.5);
        p.moveTo(5, 17);
        p.lineTo(5, 20);
        p.moveTo(19, 17);
        p.lineTo(19, 20);
        break;
    case Icon::brush:
        p.moveTo(20, 3);
        p.lineTo(11, 12);
        // A new subpath from the same point, so that closeSubpath() returns to (11, 12), where the
        // bristles meet the handle, and not to the handle's far end at (20, 3).
        p.moveTo(11, 12);
        p.cubicTo(7, 12, 6, 15, 6, 17);
        p.cubicTo(6, 19, 4, 20, 3, 20);
        p.cubicTo(7, 21, 12, 20, 12, 15);
        p.closeSubpath();
        break;
    case Icon::gear:
        p.addEllipse(QPointF(12, 12), 3, 3);
        for (int i = 0; i < 8; ++i) {
            // Rotates a point about the origin, then moves it to the centre. For i = 2 the turn is
            // 90 degrees, so (0, -6) and (0, -9) become (18, 12) and (21, 12). The inner ends lie
            // just inside the 6.5 ring, so no gap shows.
            const QTransform turn = QTransform().translate(12, 12).rotate(45.0 * i);
            p.moveTo(turn.map(QPointF(0, -6)));
            p.lineTo(turn.map(QPointF(0, -9)));
        }
        p.addEllipse(QPointF(12, 12), 6.5, 6.5);
        break;
    case Icon::dots:
        p.addEllipse(QPointF(12, 5.5), 1.4, 1.4);
        p.addEllipse(QPointF(12, 12), 1.4, 1.4);
        p.addEllipse(QPointF(12, 18.5), 1.4, 1.4);
        break;
    case Icon::info:
        p.addEllipse(QPointF(12, 12), 9, 9);
        p.moveTo(12, 11);
        p.lineTo(12, 17);
        // The pen in paint() reaches 0.9 to either side, more than this radius of 0.6, so the
        // stroke alone makes a solid dot.
        p.addEllipse(QPointF(12, 7.5), 0.6, 0.6);
        break;
    case Icon::paste:
        p.addRoundedRect(QRectF(5, 5, 14, 16), 2, 2);
        p.addRoundedRect(QRectF(9, 3, 6, 4), 1, 1);
        p.moveTo(8.5, 12);
        p.lineTo(15.5, 12);
        p.moveTo(8.5, 16);
        p.lineTo(13.5, 16);
        break;
    case Icon::addPerson:
        p.addEllipse(QPointF(10, 8), 3.8, 3.8);
        p.moveTo(3, 20);
        p.cubicTo(3, 15, 6.5, 13.5, 10, 13.5);
        p.cubicTo(13.5, 13.5, 17, 15, 17, 20);
        p.moveTo(19, 6);
        p.lineTo(19, 12);
        p.moveTo(16, 9);
        p.lineTo(22, 9);
        break;
    case Icon::clock:
        p.addEllipse(QPointF(12, 12), 8.5, 8.5);
        p.moveTo(12, 7);
        p.lineTo(12, 12);
        p.lineTo(15.5, 14);
        break;
    case Icon::eye:
        p.moveTo(2.5, 12);
        p.cubicTo(6, 5.5, 18, 5.5, 21.5, 12);
        p.cubicTo(18, 18.5, 6, 18.5, 2.5, 12);
        p.addEllipse(QPointF(12, 12), 3, 3);
        break;
    // Both pins share one outline; paint() tells them apart by the brush.
    case Icon::pin:
    case Icon::pinFilled:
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
    case Icon::check:
        p.moveTo(5, 12.5);
        p.lineTo(10, 17);
        p.lineTo(19, 7);
        break;
    case Icon::closeSmall:
        p.moveTo(7, 7);
        p.lineTo(17, 17);
        p.moveTo(17, 7);
        p.lineTo(7, 17);
        break;
    case Icon::upload:
        p.moveTo(12, 15.5);
        p.lineTo(12, 4);
        p.moveTo(7.5, 8.5);
        p.lineTo(12, 4);
        p.lineTo(16.5, 8.5);
        p.moveTo(4.5, 14.5);
        p.lineTo(4.5, 18.5);
        p.quadTo(4.5, 20, 6, 20);
        p.lineTo(18, 20);
        p.quadTo(19.5, 20, 19.5, 18.5);
        p.lineTo(19.5, 14.5);
        break;
    case Icon::person:
        p.addEllipse(QPointF(12, 8), 3.8, 3.8);
        p.moveTo(4.5, 20.5);
        p.cubicTo(5.5, 15, 9, 13.8, 12, 13.8);
        p.cubicTo(15, 13.8, 18.5, 15, 19.5, 20.5);
        break;
    case Icon::play:
        p.moveTo(8, 5.5);
        p.lineTo(18.5, 12);
        p.lineTo(8, 18.5);
        p.closeSubpath();
        break;
    case Icon::dice:
        p.addRoundedRect(QRectF(4, 4, 16, 16), 3.5, 3.5);
        p.addEllipse(QPointF(8.5, 8.5), 0.7, 0.7);
        p.addEllipse(QPointF(12, 12), 0.7, 0.7);
        p.addEllipse(QPointF(15.5, 15.5), 0.7, 0.7);
        break;
    case Icon::undo:
        p.moveTo(8.5, 5.5);
        p.lineTo(4.5, 9.5);
        p.lineTo(8.5, 13.5);
        p.moveTo(4.5, 9.5);
        p.lineTo(14, 9.5);
        p.cubicTo(17.5, 9.5, 19.5, 12, 19.5, 14.5);
        p.cubicTo(19.5, 17, 17.5, 19, 14, 19);
        p.lineTo(10, 19);
        break;
    case Icon::restart:
        p.moveTo(5, 12);
        p.arcTo(QRectF(5, 5, 14, 14), 180, -300);
        p.moveTo(5, 6.5);
        p.lineTo(5, 12);
        p.lineTo(10.5, 12);
        break;
    case Icon::sparkles:
        p.moveTo(10, 3.5);
        // The star's sides bend inward because the control points lie next to the centre: (11, 9)
        // is one unit off (10, 10) both ways, while the tips are 6.5 away.
        p.quadTo(11, 9, 16.5, 10);
        p.quadTo(11, 11, 10, 16.5);
        p.quadTo(9, 11, 3.5, 10);
        p.quadTo(9, 9, 10, 3.5);
        p.moveTo(17.5, 14.5);
        p.quadTo(18, 17, 20.5, 17.5);
        p.quadTo(18, 18, 17.5, 20.5);
        p.quadTo(17, 18, 14.5, 17.5);
        p.quadTo(17, 17, 17.5, 14.5);
        break;
    case Icon::face:
        p.addEllipse(QPointF(12, 12), 8.5, 8.5);
        p.addEllipse(QPointF(9, 10.5), 0.6, 0.6);
        p.addEllipse(QPointF(15, 10.5), 0.6, 0.6);
        p.moveTo(8.5, 14.5);
        p.quadTo(12, 17.5, 15.5, 14.5);
        break;
    case Icon::scissors:
        p.addEllipse(QPointF(7, 17), 2.6, 2.6);
        p.addEllipse(QPointF(17, 17), 2.6, 2.6);
        p.moveTo(8.8, 15.2);
        p.lineTo(17, 4);
        p.moveTo(15.2, 15.2);
        p.lineTo(7, 4);
        break;
    case Icon::pause:
        p.addRoundedRect(QRectF(7, 5.5, 3.2, 13), 1, 1);
        p.addRoundedRect(QRectF(13.8, 5.5, 3.2, 13), 1, 1);
        break;
    case Icon::microphone:
    case Icon::microphoneOff:
        p.addRoundedRect(QRectF(9, 3, 6, 11), 3, 3);
        p.moveTo(5.5, 11);
        // The lowest point of this curve is at y = (11 + 3 × 19 + 3 × 19 + 11) / 8 = 17, which is
        // where the stem starts.
        p.cubicTo(5.5, 19, 18.5, 19, 18.5, 11);
        p.moveTo(12, 17);
        p.lineTo(12, 21);
        if (icon == Icon::microphoneOff) {
            p.moveTo(4, 4);
            p.lineTo(20, 20);
        }
        break;
    case Icon::camera:
    case Icon::cameraOff:
        p.addRoundedRect(QRectF(2.5, 6.5, 13, 11), 2, 2);
        p.moveTo(15.5, 10.5);
        p.lineTo(21.5, 7);
        p.lineTo(21.5, 17);
        p.lineTo(15.5, 13.5);
        // The off icon is the on icon plus a slash, so the picture does not shift when one
        // replaces the other.
        if (icon == Icon::cameraOff) {
            p.moveTo(3, 3);
            p.lineTo(21, 21);
        }
        break;
    case Icon::expand:
        p.moveTo(14, 4);
        p.lineTo(20, 4);
        p.lineTo(20, 10);
        p.moveTo(20, 4);
        p.lineTo(13.5, 10.5);
        p.moveTo(10, 20);
        p.lineTo(4, 20);
        p.lineTo(4, 14);
        p.moveTo(4, 20);
        p.lineTo(10.5, 13.5);
        break;
    case Icon::puzzle:
        // A jigsaw piece: a knob on top and one on the right.
        p.moveTo(4, 7.5);
        p.lineTo(9, 7.5);
        // The control points at 7.5 and 14.5 lie outside the neck's 9 to 13, which makes the knob
        // bulge wider than its neck. The right-hand knob does the same along y.
        p.cubicTo(7.5, 3, 14.5, 3, 13, 7.5);
        p.lineTo(18, 7.5);
        p.lineTo(18, 11);
        p.cubicTo(22.5, 9.5, 22.5, 16.5, 18, 15);
        p.lineTo(18, 20);
        p.lineTo(4, 20);
        p.closeSubpath();
        break;
    case Icon::window:
        p.addRoundedRect(QRectF(3, 4.5, 18, 15), 2, 2);
        p.moveTo(3, 8.5);
        p.lineTo(21, 8.5);
        break;
    case Icon::hanger:
        p.moveTo(10, 7);
        p.cubicTo(10, 4.8, 14, 4.8, 14, 7);
        p.cubicTo(14, 8.5, 12, 9, 12, 10.5);
        p.lineTo(3.5, 17);
        p.lineTo(20.5, 17);
        p.lineTo(12, 10.5);
        break;
    // These three have no strokes. solid() holds their shapes and only paintBold() calls it, so
    // paint() and icon() draw nothing for them.
    case Icon::playSolid:
    case Icon::pauseSolid:
    case Icon::dragHandle:
        break;
    case Icon::back10:
        skipArrow(p, false);
        break;
    case Icon::forward10:
        skipArrow(p, true);
        break;
    case Icon::shareScreen:
        screen(p);
        p.moveTo(12, 13);
        p.lineTo(12, 7);
        p.moveTo(9.5, 9.5);
        p.lineTo(12, 7);
        p.lineTo(14.5, 9.5);
        break;
    case Icon::stopShare:
        screen(p);
        p.moveTo(9.5, 7.5);
        p.lineTo(14.5, 12.5);
        p.moveTo(14.5, 7.5);
        p.lineTo(9.5, 12.5);
        break;
    case Icon::logOut:
        p.moveTo(10, 4);
        p.lineTo(5, 4);
        p.lineTo(5, 20);
        p.lineTo(10, 20);
        p.moveTo(10, 12);
        p.lineTo(20, 12);
        p.moveTo(16, 8);
        p.lineTo(20, 12);
        p.lineTo(16, 16);
        break;
    case Icon::shrink:
        p.moveTo(14, 4);
        p.lineTo(14, 10);
        p.lineTo(20, 10);
        p.moveTo(14, 10);
        p.lineTo(20.5, 3.5);
        p.moveTo(10, 20);
        p.lineTo(10, 14);
        p.lineTo(4, 14);
        p.moveTo(10, 14);
        p.lineTo(3.5, 20.5);
        break;
    case Icon::openOutside:
        p.moveTo(11, 5);
        p.lineTo(5, 5);
        p.lineTo(5, 19);
        p.lineTo(19, 19);
        p.lineTo(19, 13);
        p.moveTo(14, 4);
        p.lineTo(20, 4);
        p.lineTo(20, 10);
        p.moveTo(20, 4);
        p.lineTo(11, 13);
        break;
    }
    return p;
}

// Has shapes for just the three icons that path() leaves empty, so an icon has strokes or solid
// shapes, not both. Others give an empty path, which paintBold() skips.
QPainterPath Icons::solid(Icon icon)
{
    QPainterPath p;
    switch (icon) {
    case Icon::playSolid:
        p.moveTo(8, 5);
        p.lineTo(19, 12);
        p.lineTo(8, 19);
        p.closeSubpath();
        break;
    case Icon::pauseSolid:
        p.addRoundedRect(QRectF(6.5, 5, 4, 14), 1, 1);
        p.addRoundedRect(QRectF(13.5, 5, 4, 14), 1, 1);
        break;
    case Icon::dragHandle:
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 2; ++column)
                p.addEllipse(QPointF(9 + 6 * column, 6 + 6 * row), 1.6, 1.6);
        break;
    default:
        break;
    }
    return p;
}

// The pen scales along with the shape: in a 48-pixel box the factor is 2 and the 1.8 pen comes out
// 3.6 wide. A box that is not square stretches both.
void Icons::paint(QPainter &painter, Icon icon, const QRectF &box, const QColor &colour, bool filled)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.topLeft());
    painter.scale(box.width() / 24.0, box.height() / 24.0);
    QPen pen(colour, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Only the two locks heed `filled`. The body is filled by itself, because a brush on the whole
    // path would also fill the area under the shackle.
    if (filled && (icon == Icon::lock || icon == Icon::lockOpen)) {
        painter.setBrush(colour);
        painter.drawPath(lockBody());
        painter.setBrush(Qt::NoBrush);
    }
    // A dot has radius 1.4 and the pen covers 0.9 inward, so without the brush a hole of radius
    // 0.5 would stay in the middle.
    if (icon == Icon::pinFilled || icon == Icon::dots)
        painter.setBrush(colour);
    painter.drawPath(path(icon));
    painter.restore();
}

void Icons::paintBold(QPainter &painter, Icon icon, const QRectF &box, const QColor &colour)
{
    const QPainterPath outline = path(icon);
    const QPainterPath filled = solid(icon);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.topLeft());
    painter.scale(box.width() / 24.0, box.height() / 24.0);
    if (!outline.isEmpty()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(outline);
    }
    if (!filled.isEmpty()) {
        // No pen here: a stroke would widen the shapes by half its width all round.
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawPath(filled);
    }
    if (icon == Icon::back10 || icon == Icon::forward10) {
        // The font size is in box units, as the scale still applies: 7 becomes 14 pixels in a
        // 48-pixel box. The text is centred on (12, 12), the middle of the arc.
        QFont font;
        font.setPixelSize(7);
        font.setWeight(QFont::Bold);
        painter.setFont(font);
        painter.setPen(colour);
        painter.drawText(QRectF(4, 7.5, 16, 9), Qt::AlignCenter, QStringLiteral("10"));
    }
    painter.restore();
}

// Colour and density are fixed when the icon is made, so a change of either needs a new one.
QIcon Icons::icon(Icon icon, const QColor &colour, int size)
{
    // `size` counts logical pixels: 18 at a ratio of 2 gives a 36 × 36 pixmap. As the ratio is set
    // before the painter starts, drawing still runs from 0 to 18.
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(painter, icon, QRectF(0, 0, size, size), colour);
    // The painter has to let go of the pixmap before the QIcon takes it.
    painter.end();
    return QIcon(pixmap);
}

} // namespace zq
