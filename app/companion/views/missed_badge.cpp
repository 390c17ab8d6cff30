/*
 * Paints a round exclamation badge on a transparent square and words its tooltip from a count. The
 * count feeds only the tooltip and the accessible name, so the picture is the same for 1 and for
 * 20 and a new count needs no repaint.
 */
#include "app/companion/views/missed_badge.h"

#include "app/ui/theme.h"

#include <QPainter>

namespace zq {

MissedBadge::MissedBadge(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("missed-badge"));
    setAttribute(Qt::WA_TranslucentBackground);
    // 26 + 2 * 3 gives a 32 pixel square.
    setFixedSize(kDiameter + 2 * kMargin, kDiameter + 2 * kMargin);
}

void MissedBadge::setCount(int count)
{
    _count = count;
    setToolTip(tooltipFor(count));
    setAccessibleName(tooltipFor(count));
}

QString MissedBadge::tooltipFor(int count)
{
    if (count == 1)
        return tr("1 thing sent while you were away");
    return QString::number(count) + tr(" things sent while you were away");
}

void MissedBadge::paintEvent(QPaintEvent *)
{
    const Theme &t = theme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(kMargin, kMargin, kDiameter, kDiameter);
    // A small shadow: a few widening, fading rings below the circle.
    QColor shade = t.scrim();
    for (int i = 3; i >= 1; --i) {
        shade.setAlphaF(0.07f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(shade);
        painter.drawEllipse(circle.adjusted(-i * 0.7, -i * 0.7 + 1.2, i * 0.7, i * 0.7 + 1.2));
    }
    painter.setBrush(t.danger());
    painter.setPen(QPen(t.card(), 2.5));
    // The 2.5 wide pen is centred on the outline, so an inset of half that, 1.25, keeps the ring's
    // outer edge on the 26 pixel circle.
    painter.drawEllipse(circle.adjusted(1.25, 1.25, -1.25, -1.25));
    QFont font = t.font(TextStyle::label);
    font.setPointSizeF(15);
    font.setWeight(QFont::Black);
    painter.setFont(font);
    painter.setPen(t.onAccent());
    painter.drawText(circle, Qt::AlignCenter, QStringLiteral("!"));
}

} // namespace zq
