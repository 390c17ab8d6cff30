/*
 * Draws a label as a pill-shaped button whose colours follow its checked, hovered and focused
 * state. Clicking and checking come from QAbstractButton; the constructor does not make it
 * checkable, so the code that creates it must do so before the filled look can appear.
 */
#include "app/zorli/views/zorli_chip.h"

#include "app/ui/theme.h"

#include <QPainter>
#include <QPainterPath>

namespace zq {

ZorliChip::ZorliChip(const QString &label, QWidget *parent) : QAbstractButton(parent)
{
    setText(label);
    setAccessibleName(label);
    setFont(theme().font(TextStyle::label));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

QSize ZorliChip::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 2 * theme().space.medium, metrics.height() + theme().space.small + 2};
}

void ZorliChip::paintEvent(QPaintEvent *)
{
    const Theme &t = theme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset makes the 1-pixel outline cover whole pixels; on a chip 27 pixels high
    // the box is 26 high and the end radius 13.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath pill;
    pill.addRoundedRect(box, box.height() / 2, box.height() / 2);
    const bool on = isChecked();
    painter.fillPath(pill, on ? t.accent() : (underMouse() ? t.selected() : t.card()));
    painter.setPen(QPen(on ? t.accent() : t.outline(), 1));
    painter.drawPath(pill);
    if (hasFocus()) {
        painter.setPen(QPen(t.focus(), 2));
        painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), box.height() / 2 - 1, box.height() / 2 - 1);
    }
    painter.setPen(on ? t.onAccent() : t.ink());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace zq
