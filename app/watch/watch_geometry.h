#pragma once

#include <QRectF>

namespace zq {

// Where the watch screen puts its stage, its seats and the reactions that rise from them.
class WatchGeometry {
public:
    WatchGeometry() = delete;

    // The largest 16:9 rectangle inside `box`, centred; empty for an empty box.
    static QRectF stage(const QRectF &box);

    // The width of each of `seats` seats in a row `width` wide: at most 150, never negative.
    static double seatWidth(double width, int seats);
    // The left edge of the first seat of the centred row.
    static double rowLeft(double width, int seats);
    // The centre of seat `index`, where its reactions rise.
    static double seatCentre(double width, int seats, int index);
    // How high a reaction rises in a layer `height` tall.
    static double riseHeight(double height);
};

} // namespace zq
