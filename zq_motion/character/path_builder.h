#pragma once

#include "zq_paint/geometry.h"

#include <QPainterPath>

namespace zq {

// The drawings' path notation in code: PathBuilder().M(x, y).Q(cx, cy, x, y).Z().
class PathBuilder {
public:
    PathBuilder() : _path(newPath()) {}
    PathBuilder &M(double x, double y) { _path.moveTo(x, y); return *this; }
    PathBuilder &L(double x, double y) { _path.lineTo(x, y); return *this; }
    PathBuilder &Q(double cx, double cy, double x, double y) { _path.quadTo(cx, cy, x, y); return *this; }
    PathBuilder &C(double c1x, double c1y, double c2x, double c2y, double x, double y)
    {
        _path.cubicTo(c1x, c1y, c2x, c2y, x, y);
        return *this;
    }
    PathBuilder &Z() { _path.closeSubpath(); return *this; }
    operator QPainterPath() const { return _path; }
    const QPainterPath &path() const { return _path; }

private:
    QPainterPath _path;
};

// A plain segment from (x1, y1) to (x2, y2).
inline QPainterPath segment(double x1, double y1, double x2, double y2)
{
    return PathBuilder().M(x1, y1).L(x2, y2);
}

} // namespace zq
