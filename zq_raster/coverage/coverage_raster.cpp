#include "zq_raster/coverage/coverage_raster_p.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zq {
namespace {

constexpr double kLargest = 1 << 20;

// What one edge piece leaves in one pixel: `cover`, the height it spans (signed by its direction),
// and `area`, that height times the part of the pixel right of it. Pixels right of the cell get
// the whole cover.
// std::floor is a call into the maths library without SSE4.1.
inline int floorOf(double v)
{
    const int i = int(v);
    return i > v ? i - 1 : i;
}

struct Cell {
    int x;
    float cover;
    float area;
};

// A scan converter that keeps every cell of the shape at once, so that a tall shape is walked
// once, and that skips the rows and columns outside the clip.
class Scan {
public:
    void begin(const QRect &clip)
    {
        _left = clip.left();
        _right = clip.right() + 1;
        _top = clip.top();
        _bottom = clip.bottom() + 1;
        if (_rows.size() < size_t(_bottom - _top))
            _rows.resize(size_t(_bottom - _top));
        _firstRow = _bottom;
        _lastRow = _top - 1;
    }

    void line(double x0, double y0, double x1, double y1)
    {
        if (y0 == y1)
            return;
        double sign = 1;
        if (y0 > y1) {
            std::swap(x0, x1);
            std::swap(y0, y1);
            sign = -1;
        }
        if (y1 <= _top || y0 >= _bottom || (x0 >= _right && x1 >= _right))
            return;
        const double dxdy = (x1 - x0) / (y1 - y0);
        const double from = std::max(y0, double(_top)), to = std::min(y1, double(_bottom));
        const int first = floorOf(from), last = -floorOf(-to) - 1;
        _firstRow = std::min(_firstRow, first);
        _lastRow = std::max(_lastRow, last);
        for (int r = first; r <= last; ++r) {
            const double sy = std::max(from, double(r)), ey = std::min(to, double(r + 1));
            if (ey <= sy)
                continue;
            inRow(r, x0 + (sy - y0) * dxdy, sy, x0 + (ey - y0) * dxdy, ey, sign);
        }
    }

    void sweep(bool evenOdd, CoverageRows rows, void *user)
    {
        for (int r = _firstRow; r <= _lastRow; ++r) {
            std::vector<Cell> &cells = _rows[size_t(r - _top)];
            if (cells.empty())
                continue;
            Cell *first = cells.data(), *end = first + cells.size();
            sortByColumn(first, end);
            _runs.clear();
            double cover = 0;
            for (Cell *c = first; c != end;) {
                const int x = c->x;
                double area = 0, adds = 0;
                for (; c != end && c->x == x; ++c) {
                    area += c->area;
                    adds += c->cover;
                }
                if (x >= _left)
                    put(x, 1, level(cover + area, evenOdd));
                cover += adds;
                const int next = c == end ? _right : std::min(c->x, _right);
                if (next > x + 1)
                    put(std::max(x + 1, _left), next - std::max(x + 1, _left), level(cover, evenOdd));
            }
            cells.clear();
            if (!_runs.empty())
                rows(r, int(_runs.size()), _runs.data(), user);
        }
    }

private:
    // A piece of an edge within row r, from (sx, sy) down to (ex, ey).
    void inRow(int r, double sx, double sy, double ex, double ey, double sign)
    {
        const int c0 = floorOf(sx), c1 = floorOf(ex);
        if (c0 == c1) {
            const double d = sign * (ey - sy);
            cell(r, c0, d, d * (1 - (sx + ex - 2.0 * c0) / 2));
            return;
        }
        // Walked left to right; a piece walked against the edge counts against it.
        double lx = sx, ly = sy, rx = ex, ry = ey;
        if (lx > rx) {
            std::swap(lx, rx);
            std::swap(ly, ry);
            sign = -sign;
        }
        const double dydx = (ry - ly) / (rx - lx);
        double px = lx, py = ly;
        int c = c0 < c1 ? c0 : c1;
        const int lastColumn = std::min(std::max(c0, c1), _right - 1);
        if (px < _left) {
            // Left of the clip only the height passed on to the right matters.
            const double nx = std::min(rx, double(_left));
            const double ny = nx >= rx ? ry : ly + (nx - lx) * dydx;
            cell(r, _left - 1, sign * (ny - py), 0);
            px = nx;
            py = ny;
            c = _left;
        }
        for (; c <= lastColumn && px < rx; ++c) {
            const double nx = std::min(rx, double(c + 1));
            const double ny = nx >= rx ? ry : ly + (nx - lx) * dydx;
            const double d = sign * (ny - py);
            cell(r, c, d, d * (1 - (px + nx - 2.0 * c) / 2));
            px = nx;
            py = ny;
        }
    }

    void cell(int r, int x, double cover, double area)
    {
        if (x >= _right || cover == 0)
            return;
        if (x < _left) {
            x = _left - 1;
            area = 0;
        }
        std::vector<Cell> &cells = _rows[size_t(r - _top)];
        if (!cells.empty() && cells.back().x == x) {
            cells.back().cover += float(cover);
            cells.back().area += float(area);
            return;
        }
        cells.push_back({x, float(cover), float(area)});
    }

    // In 1/256ths, as the other scan converters count it; odd-even folds every second whole.
    static unsigned char level(double value, bool evenOdd)
    {
        double v = std::abs(value);
        if (evenOdd && v > 1) {
            while (v > 2)
                v -= 2;
            v = std::min(v, 2 - v);
        }
        return static_cast<unsigned char>(std::min(255, int(v * 256)));
    }

    // A row holds a few cells, mostly in order already.
    static void sortByColumn(Cell *first, Cell *end)
    {
        if (end - first > 24) {
            std::sort(first, end, [](const Cell &a, const Cell &b) { return a.x < b.x; });
            return;
        }
        for (Cell *i = first + 1; i < end; ++i) {
            const Cell moved = *i;
            Cell *j = i;
            for (; j > first && (j - 1)->x > moved.x; --j)
                *j = *(j - 1);
            *j = moved;
        }
    }

    void put(int x, int length, unsigned char coverage)
    {
        if (coverage == 0 || length <= 0)
            return;
        if (!_runs.empty()) {
            CoverageRun &last = _runs.back();
            if (last.coverage == coverage && last.x + last.length == x && last.length + length < 65536) {
                last.length = static_cast<unsigned short>(last.length + length);
                return;
            }
        }
        _runs.push_back({static_cast<short>(x), static_cast<unsigned short>(length), coverage});
    }

    int _left = 0, _right = 0, _top = 0, _bottom = 0;
    int _firstRow = 0, _lastRow = -1; // that may hold cells
    // Each row's cells, kept from one shape to the next: fresh memory costs its pages every time.
    std::vector<std::vector<Cell>> _rows;
    std::vector<CoverageRun> _runs;
};

// Walks a path in its own units, handing its edges to the scan converter on the device.
struct Pen {
    Scan &scan;
    // The device's affine part, mapped as QTransform maps, term for term: the same points.
    double m11, m12, m21, m22, dx, dy;
    double threshold; // how far a curve's pieces may stray, in the path's units
    QPointF at{}, start{}, onDevice{};

    Pen(Scan &s, const QTransform &t, double strays)
        : scan(s), m11(t.m11()), m12(t.m12()), m21(t.m21()), m22(t.m22()), dx(t.dx()), dy(t.dy()), threshold(strays)
    {
    }

    QPointF map(const QPointF &p) const { return QPointF(m11 * p.x() + m21 * p.y() + dx, m12 * p.x() + m22 * p.y() + dy); }

    void moveTo(const QPointF &p)
    {
        at = start = p;
        onDevice = map(p);
    }

    void lineTo(const QPointF &p)
    {
        const QPointF to = map(p);
        scan.line(onDevice.x(), onDevice.y(), to.x(), to.y());
        at = p;
        onDevice = to;
    }

    // Halved until flat, as Qt's own fill cuts a curve, so the edges are the ones Qt fills.
    void cubicTo(const QPointF &c1, const QPointF &c2, const QPointF &p)
    {
        struct Piece {
            QPointF p1, p2, p3, p4;
        };
        Piece stack[10];
        int depth[10];
        stack[0] = {at, c1, c2, p};
        depth[0] = 9;
        int top = 0;
        while (top >= 0) {
            Piece &b = stack[top];
            const double ex = b.p4.x() - b.p1.x(), ey = b.p4.y() - b.p1.y();
            double length = std::abs(ex) + std::abs(ey), straying;
            // Qt measures a chord shorter than a unit by its control points' distance from its start,
            // which cuts a small dot into a hundred pieces; here only a chord under half a device
            // pixel is, and the rest by their distance from the chord.
            if (length > 2 * threshold) {
                straying = std::abs(ex * (b.p1.y() - b.p2.y()) - ey * (b.p1.x() - b.p2.x()))
                           + std::abs(ex * (b.p1.y() - b.p3.y()) - ey * (b.p1.x() - b.p3.x()));
            } else {
                straying = std::abs(b.p1.x() - b.p2.x()) + std::abs(b.p1.y() - b.p2.y()) + std::abs(b.p1.x() - b.p3.x())
                           + std::abs(b.p1.y() - b.p3.y());
                length = 1;
            }
            if (straying < threshold * length || depth[top] == 0) {
                lineTo(b.p4);
                --top;
                continue;
            }
            // The first half goes on top of the second, so the pieces come out in order.
            const QPointF a = (b.p1 + b.p2) / 2, m = (b.p2 + b.p3) / 2, c = (b.p3 + b.p4) / 2;
            const QPointF ab = (a + m) / 2, mc = (m + c) / 2, mid = (ab + mc) / 2;
            const Piece second{mid, mc, c, b.p4};
            const Piece first{b.p1, a, ab, mid};
            stack[top] = second;
            stack[top + 1] = first;
            depth[top + 1] = --depth[top];
            ++top;
        }
    }

    void close() { lineTo(start); }
};

// Qt's measure of how much a transform enlarges: the longer of its two axes.
double enlargement(const QTransform &t)
{
    if (t.type() <= QTransform::TxTranslate)
        return 1;
    if (t.type() == QTransform::TxScale)
        return std::max(std::abs(t.m11()), std::abs(t.m22()));
    return std::sqrt(std::max(t.m11() * t.m11() + t.m12() * t.m12(), t.m21() * t.m21() + t.m22() * t.m22()));
}

} // namespace

bool renderCoverage(const QPainterPath &path, const QTransform &device, const QRect &clip, CoverageRows rows, void *user)
{
    static Scan scan;
    const int count = path.elementCount();
    // Runs count their columns in 16 bits.
    if (device.type() == QTransform::TxProject || clip.right() >= 32767 || clip.left() < -32767)
        return false;
    if (clip.isEmpty() || count == 0)
        return true;
    const double scale = enlargement(device);
    Pen pen(scan, device, scale > 0 ? 0.25 / scale : 0.25);
    for (int i = 0; i < count; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        const QPointF p = pen.map(QPointF(e.x, e.y));
        if (!(std::abs(p.x()) < kLargest) || !(std::abs(p.y()) < kLargest))
            return false;
    }
    scan.begin(clip);
    for (int i = 0; i < count; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            if (i > 0)
                pen.close();
            pen.moveTo(e);
            break;
        case QPainterPath::LineToElement:
            pen.lineTo(e);
            break;
        case QPainterPath::CurveToElement:
            if (i + 2 < count) {
                pen.cubicTo(e, path.elementAt(i + 1), path.elementAt(i + 2));
                i += 2;
            }
            break;
        case QPainterPath::CurveToDataElement:
            break;
        }
    }
    pen.close();
    scan.sweep(path.fillRule() == Qt::OddEvenFill, rows, user);
    return true;
}

} // namespace zq
