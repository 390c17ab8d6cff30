/*
 * Paints the badge round a given centre and restores the painter afterwards, so the caller's pen,
 * brush and hints survive.
 */
#include "app/watch/views/muted_badge.h"

#include "app/ui/icons.h"
#include "app/ui/theme.h"

#include <QPainter>

namespace zq {

void MutedBadge::paint(QPainter &painter, const QPointF &centre, double size)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(darkTheme().window(), 1.5));
    painter.setBrush(darkTheme().danger());
    painter.drawEllipse(centre, size / 2, size / 2);
    // Scales with the circle: 20 px gives an icon of 12.4.
    const double icon = size * 0.62;
    Icons::paintBold(painter, Icon::microphoneOff, QRectF(centre.x() - icon / 2, centre.y() - icon / 2, icon, icon), Qt::white);
    painter.restore();
}

} // namespace zq
