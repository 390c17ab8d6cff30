/*
 * Turns SVG path text into painter path segments in a single pass from left to right. The parser
 * asks a Reader for command letters, numbers and flags, and keeps the current point, the subpath's
 * start and the last control point in absolute coordinates from one command to the next. Arcs go
 * through arcTo, which appends cubics. The first malformed item drops everything built so far and
 * reports where reading stopped; the wrapper for constant data turns that failure into an empty
 * path.
 */
#include "zq_paint/svg_path.h"

#include <cmath>
#include <vector>

namespace zq {
namespace {

// A cursor over the text. Its reading methods skip white space and commas first, except command(),
// which relies on atCommand() having done so.
class Reader {
public:
    explicit Reader(const QString &text) : _s(text) {}

    void skipSeparators()
    {
        while (_i < _s.size() && (_s[_i].isSpace() || _s[_i] == u','))
            ++_i;
    }
    bool atEnd()
    {
        skipSeparators();
        return _i >= _s.size();
    }
    // The letters e and E belong to exponents, so they do not count as commands; a stray one is
    // left for number() to reject.
    bool atCommand()
    {
        skipSeparators();
        return _i < _s.size() && _s[_i].isLetter() && _s[_i] != u'e' && _s[_i] != u'E';
    }
    // Has no bounds check: call it only after atCommand() has returned true.
    QChar command() { return _s[_i++]; }
    int position() const { return int(_i); }

    // Scans the longest stretch that looks like a number, then converts it. A second dot or a new
    // sign ends the number, so "1.5.5-2" reads as 1.5, .5 and -2 without separators. Without
    // digits the cursor returns to where the number should have begun, which puts the error
    // position there.
    bool number(double &out)
    {
        skipSeparators();
        const qsizetype begin = _i;
        if (_i < _s.size() && (_s[_i] == u'+' || _s[_i] == u'-'))
            ++_i;
        bool digits = false, dot = false;
        while (_i < _s.size()) {
            const QChar c = _s[_i];
            if (c.isDigit()) {
                digits = true;
            } else if (c == u'.' && !dot) {
                dot = true;
            } else {
                break;
            }
            ++_i;
        }
        if (!digits) {
            _i = begin;
            return false;
        }
        // An exponent counts only with digits after it; otherwise the cursor goes back to the e
        // and the number ends before it.
        if (_i < _s.size() && (_s[_i] == u'e' || _s[_i] == u'E')) {
            qsizetype save = _i++;
            if (_i < _s.size() && (_s[_i] == u'+' || _s[_i] == u'-'))
                ++_i;
            bool expDigits = false;
            while (_i < _s.size() && _s[_i].isDigit()) {
                ++_i;
                expDigits = true;
            }
            if (!expDigits)
                _i = save;
        }
        bool ok = false;
        out = _s.mid(begin, _i - begin).toDouble(&ok);
        return ok && std::isfinite(out);
    }
    // Takes exactly one character, because arc flags may be run together with what follows: "0110"
    // gives the flags 0 and 1 and leaves 10 for the x coordinate.
    bool flag(bool &out)
    {
        skipSeparators();
        if (_i < _s.size() && (_s[_i] == u'0' || _s[_i] == u'1')) {
            out = _s[_i++] == u'1';
            return true;
        }
        return false;
    }

private:
    // Held by reference, so the string must outlive the Reader.
    const QString &_s;
    qsizetype _i = 0;
};

// SVG's endpoint arc as cubic curves (the conversion of the SVG implementation notes, F.6.5).
void arcTo(QPainterPath &path, QPointF from, double rx, double ry, double rotationDeg, bool large, bool sweep,
           QPointF to)
{
    if (from == to)
        return;
    rx = std::abs(rx);
    ry = std::abs(ry);
    if (rx == 0 || ry == 0) {
        path.lineTo(to);
        return;
    }
    const double phi = rotationDeg * M_PI / 180.0, c = std::cos(phi), s = std::sin(phi);
    // Half the chord, then turned into the ellipse's own axes, with the chord's midpoint as
    // origin.
    const double dx = (from.x() - to.x()) / 2, dy = (from.y() - to.y()) / 2;
    const double x1 = c * dx + s * dy, y1 = -s * dx + c * dy;
    const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
    // Above 1 the radii are too short to span the chord, so both grow until they just do. Radii of
    // 5 between points 20 apart give lambda 4 and become 10.
    if (lambda > 1) {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
    const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    // Rounding can push num slightly below zero, most easily after the radii have grown; the
    // square root would then be NaN.
    double k = den > 0 ? std::sqrt(std::max(0.0, num / den)) : 0;
    // Two centres fit the same radii and endpoints, on opposite sides of the chord; the two flags
    // together pick one.
    if (large == sweep)
        k = -k;
    const double cx1 = k * rx * y1 / ry, cy1 = -k * ry * x1 / rx;
    const double cx = c * cx1 - s * cy1 + (from.x() + to.x()) / 2;
    const double cy = s * cx1 + c * cy1 + (from.y() + to.y()) / 2;
    auto angle = [](double ux, double uy, double vx, double vy) {
        // The signed angle from u to v, from their cross and dot products, within half a turn
        // either way.
        return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    };
    const double theta = angle(1, 0, (x1 - cx1) / rx, (y1 - cy1) / ry);
    double delta = angle((x1 - cx1) / rx, (y1 - cy1) / ry, (-x1 - cx1) / rx, (-y1 - cy1) / ry);
    // Sweep demands a growing angle and its absence a shrinking one, so a wrong sign goes the
    // other way round: -90 degrees with sweep becomes 270.
    if (!sweep && delta > 0)
        delta -= 2 * M_PI;
    else if (sweep && delta < 0)
        delta += 2 * M_PI;
    // At most a quarter turn for each cubic. The small subtraction keeps a half turn that rounds
    // slightly high at two parts instead of three.
    const int parts = int(std::ceil(std::abs(delta) / (M_PI / 2) - 1e-9));
    const double step = delta / std::max(parts, 1);
    // Handle length as a share of the derivative, about 0.5523 for a quarter turn. It takes the
    // sign of step, so handles also point the right way on shrinking angles.
    const double t = 4.0 / 3.0 * std::tan(step / 4);
    auto point = [&](double a) {
        return QPointF(cx + rx * std::cos(a) * c - ry * std::sin(a) * s, cy + rx * std::cos(a) * s + ry * std::sin(a) * c);
    };
    auto derivative = [&](double a) {
        return QPointF(-rx * std::sin(a) * c - ry * std::cos(a) * s, -rx * std::sin(a) * s + ry * std::cos(a) * c);
    };
    double a0 = theta;
    for (int i = 0; i < parts; ++i) {
        const double a1 = a0 + step;
        // The last piece ends on the given endpoint itself, so rounding cannot part the path from
        // the parser's current point.
        const QPointF p0 = point(a0), p3 = i == parts - 1 ? to : point(a1);
        path.cubicTo(p0 + t * derivative(a0), p3 - t * derivative(a1), p3);
        a0 = a1;
    }
}

} // namespace

std::optional<QPainterPath> parseSvgPath(const QString &data, QString *error)
{
    auto fail = [&](const QString &why, int at) -> std::optional<QPainterPath> {
        if (error)
            *error = QStringLiteral("Path data is malformed at character %1: %2").arg(at).arg(why);
        return std::nullopt;
    };
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    Reader r(data);
    QPointF current, start, lastControl;
    QChar previous;
    QChar command;
    while (!r.atEnd()) {
        // A letter may be left out when the command repeats: "L1 2 3 4" draws two lines.
        if (r.atCommand()) {
            command = r.command();
        } else if (command.isNull()) {
            return fail(QStringLiteral("expected a command"), r.position());
        } else if (command == u'M') {
            command = u'L'; // numbers after a move continue as lines
        } else if (command == u'm') {
            command = u'l';
        } else if (command == u'Z' || command == u'z') {
            // Close reads no numbers, so repeating it here would never advance the reader and the
            // loop would not end.
            return fail(QStringLiteral("numbers after close"), r.position());
        }
        const bool rel = command.isLower();
        const QChar op = command.toUpper();
        // Zero for absolute commands, so base + v serves both kinds.
        const QPointF base = rel ? current : QPointF();
        double v[7];
        auto read = [&](int count) {
            for (int i = 0; i < count; ++i)
                if (!r.number(v[i]))
                    return false;
            return true;
        };
        if (op == u'Z') {
            path.closeSubpath();
            // Relative commands after a close count from the subpath's start.
            current = start;
        } else if (op == u'M') {
            if (!read(2))
                return fail(QStringLiteral("M needs two numbers"), r.position());
            current = start = base + QPointF(v[0], v[1]);
            path.moveTo(current);
        } else if (op == u'L') {
            if (!read(2))
                return fail(QStringLiteral("L needs two numbers"), r.position());
            current = base + QPointF(v[0], v[1]);
            path.lineTo(current);
        } else if (op == u'H') {
            if (!read(1))
                return fail(QStringLiteral("H needs a number"), r.position());
            current.setX(rel ? current.x() + v[0] : v[0]);
            path.lineTo(current);
        } else if (op == u'V') {
            if (!read(1))
                return fail(QStringLiteral("V needs a number"), r.position());
            current.setY(rel ? current.y() + v[0] : v[0]);
            path.lineTo(current);
        } else if (op == u'Q' || op == u'T') {
            QPointF control;
            if (op == u'Q') {
                if (!read(4))
                    return fail(QStringLiteral("Q needs four numbers"), r.position());
                control = base + QPointF(v[0], v[1]);
                current = base + QPointF(v[2], v[3]);
            } else {
                if (!read(2))
                    return fail(QStringLiteral("T needs two numbers"), r.position());
                // The last control point is mirrored about the current point only after another
                // quadratic: (5, 5) about (10, 0) gives (15, -5). This must happen before current
                // moves on.
                const bool chained = previous == u'Q' || previous == u'T';
                control = chained ? 2 * current - lastControl : current;
                current = base + QPointF(v[0], v[1]);
            }
            path.quadTo(control, current);
            lastControl = control;
        } else if (op == u'C' || op == u'S') {
            QPointF c1, c2;
            if (op == u'C') {
                if (!read(6))
                    return fail(QStringLiteral("C needs six numbers"), r.position());
                c1 = base + QPointF(v[0], v[1]);
                c2 = base + QPointF(v[2], v[3]);
                current = base + QPointF(v[4], v[5]);
            } else {
                if (!read(4))
                    return fail(QStringLiteral("S needs four numbers"), r.position());
                // As for T, but only a preceding cubic counts, and its second control is the one
                // mirrored.
                const bool chained = previous == u'C' || previous == u'S';
                c1 = chained ? 2 * current - lastControl : current;
                c2 = base + QPointF(v[0], v[1]);
                current = base + QPointF(v[2], v[3]);
            }
            path.cubicTo(c1, c2, current);
            lastControl = c2;
        } else if (op == u'A') {
            bool large = false, sweep = false;
            // The reads run left to right and stop at the first failure, so their order here is
            // the order in the text.
            if (!r.number(v[0]) || !r.number(v[1]) || !r.number(v[2]) || !r.flag(large) || !r.flag(sweep)
                || !r.number(v[3]) || !r.number(v[4]))
                return fail(QStringLiteral("A needs rx ry rotation large-arc sweep x y"), r.position());
            const QPointF to = base + QPointF(v[3], v[4]);
            arcTo(path, current, v[0], v[1], v[2], large, sweep, to);
            current = to;
        } else {
            return fail(QStringLiteral("unknown command '%1'").arg(command), r.position());
        }
        // Stored in upper case, so relative and absolute curves chain with each other.
        previous = op;
    }
    return path;
}

QPainterPath svgPath(const char *data)
{
    auto path = parseSvgPath(QString::fromLatin1(data));
    if (!path) {
        QPainterPath empty;
        empty.setFillRule(Qt::WindingFill);
        return empty;
    }
    return *path;
}

} // namespace zq
