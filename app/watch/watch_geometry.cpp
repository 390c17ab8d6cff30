/*
 * Computes the watch screen's layout from plain sizes, without keeping any state.
 */
#include "app/watch/watch_geometry.h"

#include <QtGlobal>

#include <algorithm>

namespace zq {

QRectF WatchGeometry::stage(const QRectF &box)
{
    // Written as a negation so that NaN sizes also end here.
    if (!(box.width() > 0 && box.height() > 0))
        return QRectF(box.center(), QSizeF(0, 0));
    double width = box.width();
    double height = width * 9.0 / 16.0;
    // A 1600 by 600 box would need height 900, so height becomes 600 and width about 1067.
    if (height > box.height()) {
        height = box.height();
        width = 16.0 * height / 9.0;
    }
    return QRectF(box.center().x() - width / 2, box.center().y() - height / 2, width, height);
}

double WatchGeometry::seatWidth(double width, int seats)
{
    // Four seats in 624 get 150 each, eight get 75.
    return std::clamp((width - 24.0) / std::max(1, seats), 0.0, 150.0);
}

double WatchGeometry::rowLeft(double width, int seats)
{
    return (width - std::max(1, seats) * seatWidth(width, seats)) / 2.0;
}

double WatchGeometry::seatCentre(double width, int seats, int index)
{
    return rowLeft(width, seats) + (index + 0.5) * seatWidth(width, seats);
}

double WatchGeometry::riseHeight(double height)
{
    return std::min(300.0, 0.55 * std::max(0.0, height));
}

} // namespace zq
