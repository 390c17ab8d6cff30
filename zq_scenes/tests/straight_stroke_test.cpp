#include "zq_scenes/cinema_d/straight_stroke.h"
#include "zq_scenes/tests/literal_drawing.h"

#include "zq_paint/colour.h"
#include "zq_paint/geometry.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

using namespace zq;

namespace {

// A wheel's spokes, each a stroke of its own from the hub: slanted, level and upright.
QPainterPath spoke(int j)
{
    const double f = 2 * M_PI * j / 12 + 0.3;
    QPainterPath path = newPath();
    path.moveTo(500, 350);
    path.lineTo(500 + 300 * std::cos(f), 350 + 300 * std::sin(f));
    return path;
}

// A burst of streaks that never cross, in one path.
QPainterPath burst()
{
    QPainterPath path = newPath();
    for (int j = 0; j < 30; ++j) {
        const double theta = 2 * M_PI * j / 30, reach = 150 + 40 * (j % 3);
        path.moveTo(500 + 0.78 * reach * std::cos(theta), 350 + 0.78 * reach * std::sin(theta));
        path.lineTo(500 + reach * std::cos(theta), 350 + reach * std::sin(theta));
    }
    return path;
}

} // namespace

// Slanted strokes laid box by box along their length cover what one stroke covers: a box that
// missed part of a stroke would leave its pixels out.
TEST(StraightStroke, LaysWhatOneStrokeLays)
{
    QPainterPath past = newPath();
    past.moveTo(-120, 40);
    past.lineTo(1100, 690);
    struct Case {
        const char *what;
        QList<QPainterPath> paths;
        double width;
        double zoom;
        double alpha;
    };
    QList<QPainterPath> spokes;
    for (int j = 0; j < 12; ++j)
        spokes.append(spoke(j));
    const QList<Case> cases = {{"spokes", spokes, 4, 1.04, 0.9}, {"spokes zoomed", spokes, 4, 2.08, 0.9},
        {"burst", {burst()}, 2, 1.013, 0.6}, {"burst zoomed", {burst()}, 2, 2.003, 0.6},
        {"past the edges", {past}, 6, 1.5, 0.5}, {"opaque", spokes, 4, 1.04, 1}};
    for (const Case &c : cases) {
        const auto draw = [&] {
            QImage image(1000, 700, QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(0x3A, 0x2E, 0x66));
            QPainter painter(&image);
            Canvas canvas(painter);
            canvas.translate(500, 350);
            canvas.scale(c.zoom, c.zoom);
            canvas.translate(-500, -350);
            for (const QPainterPath &path : c.paths)
                straightStroke(canvas, path, rgb(0xD9B8E8, c.alpha), c.width);
            return image;
        };
        const auto [literal, kept] = zq::testing::literalAndKept(draw);
        const zq::testing::Closeness closeness = zq::testing::closeness(literal, kept);
        EXPECT_LE(closeness.mean, 0.05) << c.what << ": " << closeness.text().toStdString();
        EXPECT_LE(closeness.farShare, 0.0001) << c.what << ": " << closeness.text().toStdString();
    }
}
