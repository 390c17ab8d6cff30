#pragma once

#include <QRectF>

class QPainter;

namespace zq {

// The small red circle with a crossed microphone beside someone who is muted.
class MutedBadge {
public:
    MutedBadge() = delete;
    static constexpr double diameter = 20;
    static void paint(QPainter &painter, const QPointF &centre, double size = diameter);
};

} // namespace zq
