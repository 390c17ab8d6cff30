#pragma once

#include <QPainterPath>
#include <QPointF>

#include <vector>

namespace zq {

// A point on a path and the direction of travel there, in radians as canvas rotations count
// (atan2(dy, dx), clockwise on screen with y pointing down).
struct PathPoint {
    QPointF position;
    double angle = 0;
};

// Lengths along a path, contour by contour (a contour starts at each move), and pieces cut from them.
// Curves are measured to well below a hundredth of a unit; pieces are exact sub-curves.
class PathMeasure {
public:
    class Contour {
    public:
        double length() const { return _length; }
        QPointF start() const { return _start; }
        // The point and direction at `distance` from the start, clamped to the contour;
        // an empty contour gives its start.
        PathPoint at(double distance) const;
        // Appends the stretch from `from` to `to` (clamped, from < to) to `out`, starting with a move.
        void extract(double from, double to, QPainterPath &out) const;

    private:
        friend class PathMeasure;
        struct Segment {
            QPointF p[4]; // a line uses p[0] and p[3]
            bool line = true;
            double start = 0;  // distance at the segment's start
            double length = 0;
            std::vector<double> table; // cumulative lengths at t = i / (n - 1) for curves
        };
        double paramAt(const Segment &segment, double local) const;
        QPointF _start;
        double _length = 0;
        std::vector<Segment> _segments;
    };

    explicit PathMeasure(const QPainterPath &path);

    const std::vector<Contour> &contours() const { return _contours; }
    double totalLength() const;

private:
    std::vector<Contour> _contours;
};

// The point at `fraction` (clamped to 0..1) of the first contour's length and the direction there.
// A path without length gives its start, and a path without contours the origin.
PathPoint along(const QPainterPath &path, double fraction);
// The first `fraction` (clamped to 0..1) of the path's total length, contour by contour.
QPainterPath trim(const QPainterPath &path, double fraction);
// The stretch from distance `from` to `to` of each contour, each beginning with a move.
QPainterPath stretch(const QPainterPath &path, double from, double to);
// Dashes `on` long with gaps `off`, restarting at the start of every contour; the last dash of a
// contour ends with it.
QPainterPath dashes(const QPainterPath &path, double on, double off);

} // namespace zq
