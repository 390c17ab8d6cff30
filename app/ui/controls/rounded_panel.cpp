/*
 * Fills its rectangle with a rounded shape, and with a border set strokes and fills in one call on
 * a path snapped to device pixels. borderedCard takes its colours and radius from the theme at
 * creation, so a later theme change does not reach an existing card.
 */
#include "app/ui/controls/rounded_panel.h"

#include "app/ui/controls/hairline.h"
#include "app/ui/theme.h"

#include <QPainter>
#include <QPainterPath>

namespace zq {

RoundedPanel::RoundedPanel(qreal radius, const QColor &colour, QWidget *parent)
    : QWidget(parent), _radius(radius), _colour(colour)
{
}

RoundedPanel *RoundedPanel::borderedCard(QWidget *parent)
{
    const Theme &t = theme();
    auto *card = new RoundedPanel(t.radius.card, t.card(), parent);
    card->setBorder(t.divider());
    return card;
}

void RoundedPanel::setBorder(const QColor &colour)
{
    _border = colour;
    update();
}

void RoundedPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // An invalid colour means no border; _border starts that way.
    if (!_border.isValid()) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), _radius, _radius);
        painter.fillPath(shape, _colour);
        return;
    }
    // The line sits on whole device pixels inside the box, one weight at every density.
    painter.setPen(QPen(_border, Hairline::weight(painter)));
    painter.setBrush(_colour);
    painter.drawRoundedRect(Hairline::borderPath(painter, QRectF(rect())), _radius, _radius);
}

} // namespace zq
