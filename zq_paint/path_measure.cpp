/*
 * Measures a QPainterPath by arc length, then finds points on it or cuts pieces out of it. The
 * constructor breaks the path into contours of line and cubic segments, each segment knowing the
 * distance at which it starts. Contour::at and Contour::extract take distances within one contour
 * and turn them into curve parameters through paramAt. The free functions at the end build a new
 * PathMeasure on every call, so many queries on one path cost less through a PathMeasure that is
 * kept.
 */
#include "zq_paint/path_measure.h"

#include <algorithm>
#include <cmath>

namespace zq {
namespace {

QPointF cubicAt(const QPointF p[4], double t)
{
    const double u = 1 - t;
    return u * u * u * p[0] + 3 * u * u * t * p[1] + 3 * u * t * t * p[2] + t * t * t * p[3];
}

QPointF cubicTangent(const QPointF p[4], double t)
{
    const double u = 1 - t;
    QPointF d = 3 * u * u * (p[1] - p[0]) + 6 * u * t * (p[2] - p[1]) + 3 * t * t * (p[3] - p[2]);
    if (std::hypot(d.x(), d.y()) < 1e-12) // a cusp or a degenerate end: look at the chord instead
        d = p[3] - p[0];
    return d;
}

// The part of a cubic between t0 and t1.
void cubicPart(const QPointF p[4], double t0, double t1, QPointF out[4])
{
    // De Casteljau's construction: f is the point at t, and the points on the way to it are the
    // control points of the two halves. Either output may be null when that half is not wanted.
    auto split = [](const QPointF q[4], double t, QPointF left[4], QPointF right[4]) {
        const QPointF a = q[0] + (q[1] - q[0]) * t, b = q[1] + (q[2] - q[1]) * t, c = q[2] + (q[3] - q[2]) * t;
        const QPointF d = a + (b - a) * t, e = b + (c - b) * t;
        const QPointF f = d + (e - d) * t;
        if (left) {
            left[0] = q[0]; left[1] = a; left[2] = d; left[3] = f;
        }
        if (right) {
            right[0] = f; right[1] = e; right[2] = c; right[3] = q[3];
        }
    };
    QPointF tail[4];
    split(p, t0, nullptr, tail);
    // Nothing is left after the end point, and the division below would be by zero, so the part
    // shrinks to that point.
    if (t0 >= 1) {
        for (int i = 0; i < 4; ++i)
            out[i] = p[3];
        return;
    }
    // t1 is a parameter of the whole curve and has to be restated for the tail: t0 = 0.25 and t1 =
    // 0.75 give 0.5 / 0.75, two thirds of the way through the tail.
    const double t = (t1 - t0) / (1 - t0);
    split(tail, std::clamp(t, 0.0, 1.0), out, nullptr);
}

double distance(QPointF a, QPointF b)
{
    return std::hypot(b.x() - a.x(), b.y() - a.y());
}

} // namespace

PathMeasure::PathMeasure(const QPainterPath &path)
{
    Contour *contour = nullptr;
    QPointF current;
    const int n = path.elementCount();
    for (int i = 0; i < n; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo()) {
            _contours.emplace_back();
            contour = &_contours.back();
            contour->_start = current = QPointF(e.x, e.y);
            continue;
        }
        if (!contour) { // a path that begins without a move starts at the origin
            _contours.emplace_back();
            contour = &_contours.back();
            current = {};
        }
        Contour::Segment segment;
        segment.p[0] = current;
        if (e.isLineTo()) {
            segment.p[3] = QPointF(e.x, e.y);
            segment.length = distance(segment.p[0], segment.p[3]);
        } else if (e.isCurveTo() && i + 2 < n) {
            segment.line = false;
            segment.p[1] = QPointF(e.x, e.y);
            const auto c2 = path.elementAt(i + 1), end = path.elementAt(i + 2);
            segment.p[2] = QPointF(c2.x, c2.y);
            segment.p[3] = QPointF(end.x, end.y);
            // QPainterPath stores a cubic as three elements; the two read ahead here must not be
            // visited again by the loop.
            i += 2;
            const double hull = distance(segment.p[0], segment.p[1]) + distance(segment.p[1], segment.p[2])
                                + distance(segment.p[2], segment.p[3]);
            // The control polygon is at least as long as the curve, so chords average at most
            // about 1.5 units until the cap of 512 is reached. A hull of 90 gives 60 steps and a
            // table of 61 entries.
            const int steps = std::clamp(int(std::ceil(hull / 1.5)), 16, 512);
            segment.table.resize(steps + 1);
            QPointF previous = segment.p[0];
            double sum = 0;
            segment.table[0] = 0;
            for (int s = 1; s <= steps; ++s) {
                const QPointF q = cubicAt(segment.p, double(s) / steps);
                sum += distance(previous, q);
                segment.table[s] = sum;
                previous = q;
            }
            segment.length = sum;
        } else {
            continue;
        }
        // The start is the contour's length so far, which keeps starts in ascending order; the
        // searches in at and extract stop early on the strength of that.
        segment.start = contour->_length;
        contour->_length += segment.length;
        current = segment.p[3];
        contour->_segments.push_back(std::move(segment));
    }
}

double PathMeasure::totalLength() const
{
    double sum = 0;
    for (const Contour &c : _contours)
        sum += c.length();
    return sum;
}

// Turns a distance from the segment's start into its parameter, held to 0..1 for distances outside
// the segment. A line's parameter is proportional to distance; a cubic's is not, so it is looked
// up in the table of summed chords.
double PathMeasure::Contour::paramAt(const Segment &segment, double local) const
{
    if (segment.line)
        return segment.length > 0 ? std::clamp(local / segment.length, 0.0, 1.0) : 0.0;
    const auto &table = segment.table;
    const int steps = int(table.size()) - 1;
    if (local <= 0)
        return 0;
    if (local >= segment.length)
        return 1;
    // The two returns above leave local strictly between the first and last entries, so hi is at
    // least 1 and lo is a valid index. With 16 steps, a distance midway between entries 3 and 4
    // gives 3.5 / 16.
    const auto it = std::lower_bound(table.begin(), table.end(), local);
    const int hi = int(it - table.begin());
    const int lo = hi - 1;
    const double span = table[hi] - table[lo];
    const double f = span > 0 ? (local - table[lo]) / span : 0;
    return (lo + f) / steps;
}

PathPoint PathMeasure::Contour::at(double d) const
{
    if (_segments.empty() || !(_length > 0))
        return {_start, 0};
    d = std::clamp(std::isfinite(d) ? d : 0.0, 0.0, _length);
    // The segment holding d; zero-length segments carry no direction, so skip them.
    const Segment *seg = nullptr;
    // A distance exactly on a join belongs to the earlier segment, and so takes its direction. If
    // rounding puts d past the last end, seg still holds the last segment with any length.
    for (const Segment &s : _segments) {
        if (s.length <= 0)
            continue;
        seg = &s;
        if (d <= s.start + s.length)
            break;
    }
    if (!seg)
        return {_start, 0};
    const double t = paramAt(*seg, d - seg->start);
    if (seg->line) {
        const QPointF dir = seg->p[3] - seg->p[0];
        return {seg->p[0] + dir * t, std::atan2(dir.y(), dir.x())};
    }
    const QPointF tangent = cubicTangent(seg->p, t);
    return {cubicAt(seg->p, t), std::atan2(tangent.y(), tangent.x())};
}

// Appends the stretch between two distances to out as one new contour. Both ends are clamped to
// the contour first, and non-finite or reversed ones add nothing.
void PathMeasure::Contour::extract(double from, double to, QPainterPath &out) const
{
    if (!std::isfinite(from) || !std::isfinite(to))
        return;
    from = std::clamp(from, 0.0, _length);
    to = std::clamp(to, 0.0, _length);
    if (to < from || _segments.empty())
        return;
    bool moved = false;
    for (const Segment &s : _segments) {
        const double s0 = s.start, s1 = s.start + s.length;
        if (s1 < from || s0 > to)
            continue;
        // Before anything is drawn a zero-length segment is let through, so a contour that is a
        // single point can still set a start.
        if (s.length <= 0 && moved)
            continue;
        // paramAt clamps, so a segment wholly inside the range comes out as 0..1. For two lines of
        // length 10 and the range 5..15, the first gives 0.5..1 and the second 0..0.5.
        const double t0 = paramAt(s, from - s0), t1 = paramAt(s, to - s0);
        if (s.line) {
            const QPointF a = s.p[0] + (s.p[3] - s.p[0]) * t0, b = s.p[0] + (s.p[3] - s.p[0]) * t1;
            if (!moved) {
                out.moveTo(a);
                moved = true;
            }
            out.lineTo(b);
        } else {
            QPointF part[4];
            cubicPart(s.p, t0, t1, part);
            if (!moved) {
                out.moveTo(part[0]);
                moved = true;
            }
            out.cubicTo(part[1], part[2], part[3]);
        }
        // Stopping here keeps a following segment that starts exactly at the end of the range from
        // adding an empty piece.
        if (s1 >= to)
            break;
    }
}

PathPoint along(const QPainterPath &path, double fraction)
{
    const PathMeasure measure(path);
    if (measure.contours().empty())
        return {};
    // The fraction is of the first contour alone: with contours of 30 and 10, 0.5 lands at
    // distance 15 on the first.
    const auto &first = measure.contours().front();
    const double f = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    return first.at(f * first.length());
}

QPainterPath trim(const QPainterPath &path, double fraction)
{
    QPainterPath out;
    out.setFillRule(path.fillRule());
    const PathMeasure measure(path);
    const double f = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    // The fraction is of all contours together, spent in path order. With contours of 30 and 10,
    // 0.8 owes 32: the whole first contour and 2 units of the second.
    double owed = f * measure.totalLength();
    for (const auto &contour : measure.contours()) {
        if (owed <= 0)
            break;
        contour.extract(0, std::min(owed, contour.length()), out);
        owed -= contour.length();
    }
    return out;
}

QPainterPath stretch(const QPainterPath &path, double from, double to)
{
    QPainterPath out;
    out.setFillRule(path.fillRule());
    const PathMeasure measure(path);
    // Distances start again at 0 on each contour, unlike in trim.
    for (const auto &contour : measure.contours())
        contour.extract(from, to, out);
    return out;
}

QPainterPath dashes(const QPainterPath &path, double on, double off)
{
    QPainterPath out;
    // Written so that NaN is refused too. A dash length above zero is what moves the loop below
    // forward, as the gap may be 0.
    if (!(on > 0) || !(off >= 0))
        return out;
    const PathMeasure measure(path);
    for (const auto &contour : measure.contours()) {
        const double length = contour.length();
        // The pattern restarts on each contour and its last dash is cut at the end: length 25 with
        // 6 on and 4 off gives 0..6, 10..16 and 20..25.
        for (double a = 0; a < length; a += on + off)
            contour.extract(a, std::min(a + on, length), out);
    }
    return out;
}

} // namespace zq
