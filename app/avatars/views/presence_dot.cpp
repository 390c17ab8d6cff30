/*
 * Draws the online state as two stacked circles and gives it to screen readers as the accessible
 * name. The static paintDot() lets another painter draw the same dot without a widget.
 */
#include "app/avatars/views/presence_dot.h"

#include "app/ui/theme.h"

#include <QPainter>

namespace zq {

PresenceDot::PresenceDot(bool online, QWidget *parent) : QWidget(parent), _online(online)
{
    setFixedSize(kSize, kSize);
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(online ? QStringLiteral("Online") : QStringLiteral("Resting"));
}

void PresenceDot::setOnline(bool online)
{
    if (online == _online)
        return;
    _online = online;
    // Changes together with the colour, or a screen reader would go on announcing the old state.
    setAccessibleName(online ? QStringLiteral("Online") : QStringLiteral("Resting"));
    update();
}

void PresenceDot::paintDot(QPainter &painter, const QRectF &box, bool online)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme().palette.white);
    painter.drawEllipse(box);
    painter.setBrush(online ? theme().presence() : theme().divider());
    // In the 9 × 9 box this leaves a 6 × 6 disc inside a ring 1.5 wide.
    painter.drawEllipse(box.adjusted(1.5, 1.5, -1.5, -1.5));
    painter.restore();
}

void PresenceDot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintDot(painter, QRectF(rect()), _online);
}

} // namespace zq
