#pragma once

#include <QPainterPath>
#include <QPointF>

#include <span>

namespace zq::kit {

// The outline of a ring of equal discs about `centre`, one a direction in `angles` (radians,
// increasing, less than a turn in all), each `distance` from the centre with `radius`, where each
// disc overlaps the next: the arc of each disc outside its neighbours. What it encloses is the
// union of the discs and the gap they leave in the middle, so it stands for the discs only where
// something opaque covers that gap. One path without overlapping outlines is filled in one pass;
// the discs one by one take a pass each.
QPainterPath ringOfDiscs(QPointF centre, std::span<const double> angles, double distance, double radius);

} // namespace zq::kit
