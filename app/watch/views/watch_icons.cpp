/*
 * Draws one watch-screen icon at any size. The shapes are gathered first, in units of a 24 by 24
 * square, into one path to be stroked and one to be filled, with a flag for the digits. Only then
 * is the painter moved and scaled to the box, so the cases never deal with pixels. Some outlines
 * come from the toolkit and the rest are built here.
 */
#include "app/watch/views/watch_icons.h"

#include "app/ui/icons.h"

#include <QPainter>
#include <QPainterPath>

namespace zq {

namespace {

// A curved arrow around "10": back turns anticlockwise, forward clockwise.
void skipArrow(QPainterPath &path, bool forward)
{
    if (forward) {
        // Qt measures these angles in degrees anticlockwise from three o'clock, so the arc starts
        // at 60, near (16, 5), and runs 300 round to (20, 12). The head sits at the start, which
        // is why an anticlockwise sweep reads as a clockwise arrow. Without arcMoveTo, arcTo would
        // first draw a line from the path's current point.
        path.arcMoveTo(QRectF(4, 4, 16, 16), 60);
        path.arcTo(QRectF(4, 4, 16, 16), 60, 300);
        path.moveTo(16, 2.5);
        path.lineTo(16, 6.2);
        path.lineTo(12.4, 6.4);
    } else {
        // The mirror image about x = 12: 60 becomes 120, the sweep changes sign, and 16 and 12.4
        // become 8 and 11.6.
        path.arcMoveTo(QRectF(4, 4, 16, 16), 120);
        path.arcTo(QRectF(4, 4, 16, 16), 120, -300);
        path.moveTo(8, 2.5);
        path.lineTo(8, 6.2);
        path.lineTo(11.6, 6.4);
    }
}

// A display on a stand. It leaves the current point at the foot of the stand, so callers move
// before adding their own sign.
void screen(QPainterPath &path)
{
    path.addRoundedRect(QRectF(3, 4, 18, 12), 2, 2);
    path.moveTo(9, 20);
    path.lineTo(15, 20);
    path.moveTo(12, 16);
    path.lineTo(12, 20);
}

} // namespace

void WatchIcons::paint(QPainter &painter, WatchIcon icon, const QRectF &box, const QColor &colour)
{
    QPainterPath path;
    QPainterPath filled;
    QFont digits;
    bool ten = false;
    switch (icon) {
    case WatchIcon::play:
        filled.moveTo(8, 5);
        filled.lineTo(19, 12);
        filled.lineTo(8, 19);
        filled.closeSubpath();
        break;
    case WatchIcon::pause:
        filled.addRoundedRect(QRectF(6.5, 5, 4, 14), 1, 1);
        filled.addRoundedRect(QRectF(13.5, 5, 4, 14), 1, 1);
        break;
    case WatchIcon::back10:
        skipArrow(path, false);
        ten = true;
        break;
    case WatchIcon::forward10:
        skipArrow(path, true);
        ten = true;
        break;
    case WatchIcon::mic:
        path = Icons::path(Icon::microphone);
        break;
    case WatchIcon::micOff:
        path = Icons::path(Icon::microphoneOff);
        break;
    case WatchIcon::camera:
        path = Icons::path(Icon::camera);
        break;
    case WatchIcon::cameraOff:
        path = Icons::path(Icon::cameraOff);
        break;
    case WatchIcon::shareScreen:
        screen(path);
        path.moveTo(12, 13);
        path.lineTo(12, 7);
        path.moveTo(9.5, 9.5);
        path.lineTo(12, 7);
        path.lineTo(14.5, 9.5);
        break;
    case WatchIcon::stopShare:
        screen(path);
        path.moveTo(9.5, 7.5);
        path.lineTo(14.5, 12.5);
        path.moveTo(14.5, 7.5);
        path.lineTo(9.5, 12.5);
        break;
    case WatchIcon::addPerson:
        path = Icons::path(Icon::addPerson);
        break;
    case WatchIcon::logOut:
        path.moveTo(10, 4);
        path.lineTo(5, 4);
        path.lineTo(5, 20);
        path.lineTo(10, 20);
        path.moveTo(10, 12);
        path.lineTo(20, 12);
        path.moveTo(16, 8);
        path.lineTo(20, 12);
        path.lineTo(16, 16);
        break;
    case WatchIcon::dragHandle:
        // Centres fall at x 9 and 15, and at y 6, 12 and 18.
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 2; ++column)
                filled.addEllipse(QPointF(9 + 6 * column, 6 + 6 * row), 1.6, 1.6);
        break;
    case WatchIcon::expand:
        path = Icons::path(Icon::expand);
        break;
    case WatchIcon::shrink:
        path.moveTo(14, 4);
        path.lineTo(14, 10);
        path.lineTo(20, 10);
        path.moveTo(14, 10);
        path.lineTo(20.5, 3.5);
        path.moveTo(10, 20);
        path.lineTo(10, 14);
        path.lineTo(4, 14);
        path.moveTo(10, 14);
        path.lineTo(3.5, 20.5);
        break;
    case WatchIcon::puzzle:
        path = Icons::path(Icon::puzzle);
        break;
    case WatchIcon::openOutside:
        path.moveTo(11, 5);
        path.lineTo(5, 5);
        path.lineTo(5, 19);
        path.lineTo(19, 19);
        path.lineTo(19, 13);
        path.moveTo(14, 4);
        path.lineTo(20, 4);
        path.lineTo(20, 10);
        path.moveTo(20, 4);
        path.lineTo(11, 13);
        break;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.topLeft());
    // Pen width and font size scale too: in a 48-pixel box the 2-unit stroke is 4 pixels wide. A
    // box that is not square stretches the icon.
    painter.scale(box.width() / 24.0, box.height() / 24.0);
    if (!path.isEmpty()) {
        // With a brush left set, drawPath would also fill the open outlines.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(path);
    }
    if (!filled.isEmpty()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawPath(filled);
    }
    if (ten) {
        QFont font;
        font.setPixelSize(7);
        font.setWeight(QFont::Bold);
        painter.setFont(font);
        painter.setPen(colour);
        // The rectangle is centred on (12, 12), the middle of the arc.
        painter.drawText(QRectF(4, 7.5, 16, 9), Qt::AlignCenter, QStringLiteral("10"));
    }
    painter.restore();
}

} // namespace zq
