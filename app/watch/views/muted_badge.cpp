#include "app/watch/views/muted_badge.h"

#include "app/watch/views/watch_icons.h"
#include "app/watch/views/watch_palette.h"

#include <QPainter>

namespace zq {

void MutedBadge::paint(QPainter &painter, const QPointF &centre, double size)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(WatchPalette::backdrop(), 1.5));
    painter.setBrush(WatchPalette::alert());
    painter.drawEllipse(centre, size / 2, size / 2);
    const double icon = size * 0.62;
    WatchIcons::paint(painter, WatchIcon::micOff, QRectF(centre.x() - icon / 2, centre.y() - icon / 2, icon, icon), Qt::white);
    painter.restore();
}

} // namespace zq
