/*
 * Draws a round, tabbable icon button from one of two sources: an icon of the app, which
 * Icons::paint draws, or a glyph traced here as a path. Each constructor fills one of the two
 * optionals and leaves the other empty, and paintEvent picks its branch by that.
 */
#include "app/zorli/views/zorli_icon_button.h"

#include "app/ui/theme.h"

#include <QPainter>
#include <QPainterPath>

namespace zq {

namespace {

// The tip doubles as the accessible name because the button shows no text that a screen reader
// could read.
void setUp(QAbstractButton *button, const QString &tip)
{
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::TabFocus);
}

} // namespace

ZorliIconButton::ZorliIconButton(Icon icon, const QString &tip, QWidget *parent) : QAbstractButton(parent), _icon(icon)
{
    setUp(this, tip);
}

ZorliIconButton::ZorliIconButton(Glyph glyph, const QString &tip, QWidget *parent) : QAbstractButton(parent), _glyph(glyph)
{
    setUp(this, tip);
}

void ZorliIconButton::paintEvent(QPaintEvent *)
{
    const Theme &t = theme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    // Hover, press and keyboard focus share one fill; focus alone adds the 2-pixel ring.
    if (underMouse() || hasFocus() || isDown())
        painter.setBrush(t.selected());
    else
        painter.setBrush(Qt::NoBrush);
    painter.setPen(hasFocus() ? QPen(t.focus(), 2) : Qt::NoPen);
    painter.drawEllipse(box);
    const QRectF glyphBox(box.center() - QPointF(9, 9), QSizeF(18, 18));
    if (_icon) {
        Icons::paint(painter, *_icon, glyphBox, t.ink());
        return;
    }
    // Drawn in a 24 × 24 box like the app's icons.
    QPainterPath path;
    if (_glyph == Glyph::power) {
        path.arcMoveTo(QRectF(4, 5, 16, 16), 55);
        path.arcTo(QRectF(4, 5, 16, 16), 55, 290 - 20);
        path.moveTo(12, 3);
        path.lineTo(12, 12);
    } else {
        path.moveTo(4, 7);
        path.lineTo(20, 7);
        path.moveTo(9, 7);
        path.lineTo(9, 4.5);
        path.lineTo(15, 4.5);
        path.lineTo(15, 7);
        path.moveTo(6.5, 7);
        path.lineTo(7.5, 20);
        path.lineTo(16.5, 20);
        path.lineTo(17.5, 7);
        path.moveTo(10.5, 10.5);
        path.lineTo(10.5, 16.5);
        path.moveTo(13.5, 10.5);
        path.lineTo(13.5, 16.5);
    }
    painter.save();
    // The translation comes before the scale so that the offset counts in widget pixels. At 18
    // pixels for 24 units the scale is 0.75, which makes the 1.8 pen about 1.35 pixels wide.
    painter.translate(glyphBox.topLeft());
    painter.scale(glyphBox.width() / 24.0, glyphBox.height() / 24.0);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(t.ink(), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(path);
    painter.restore();
}

} // namespace zq
