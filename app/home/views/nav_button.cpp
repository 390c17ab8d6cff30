/*
 * Paints a section button by hand: the tint, the focus ring, the icon and then the label.
 * Selection is set from outside through setSelected() and does not change on a click.
 */
#include "app/home/views/nav_button.h"

#include "app/ui/theme.h"

#include <QFontMetrics>
#include <QPainter>

namespace zq {

NavButton::NavButton(Icon icon, const QString &label, QWidget *parent) : QAbstractButton(parent), _icon(icon)
{
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus); // a click selects; the focus ring is for the keyboard
    QFont font = theme().font(TextStyle::caption);
    font.setPixelSize(11);
    setFont(font);
}

void NavButton::setSelected(bool selected)
{
    _selected = selected;
    update();
}

// At least 44 pixels wide, else the label's width plus 8.
QSize NavButton::sizeHint() const
{
    return QSize(std::max(44, QFontMetrics(font()).horizontalAdvance(text()) + 8), 52);
}

QFont NavButton::labelFont() const
{
    // One size in both states, the largest at which the semi-bold label fits, so a label is
    // never cut when its button is selected.
    QFont f = font();
    f.setWeight(QFont::DemiBold);
    // From the constructor's 11 pixels it goes down to 9 at the least; a label still too wide then
    // is cut with an ellipsis in paintEvent().
    while (f.pixelSize() > 9 && QFontMetrics(f).horizontalAdvance(text()) > width() - 4)
        f.setPixelSize(f.pixelSize() - 1);
    f.setWeight(_selected ? QFont::DemiBold : QFont::Normal);
    return f;
}

void NavButton::paintEvent(QPaintEvent *)
{
    const Theme &t = theme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 1-pixel inset leaves room for the outer half of the 1.5-pixel focus ring.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (_selected) {
        QColor tint = t.palette.lilac;
        tint.setAlphaF(0.6);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        painter.drawRoundedRect(box, 10, 10);
    }
    if (hasFocus()) {
        painter.setPen(QPen(t.focus(), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box, 10, 10);
    }
    const QColor ink = _selected ? t.accent() : t.softInk();
    Icons::paint(painter, _icon, QRectF((width() - 20) / 2.0, 7, 20, 20), ink);
    QFont f = labelFont();
    painter.setFont(f);
    painter.setPen(ink);
    // The icon ends at 7 + 20 = 27, so the label starts 3 pixels below it.
    painter.drawText(QRectF(0, 30, width(), height() - 32), Qt::AlignHCenter | Qt::AlignTop,
                     QFontMetrics(f).elidedText(text(), Qt::ElideRight, width() - 2));
}

} // namespace zq
