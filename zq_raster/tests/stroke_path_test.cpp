#include "zq_raster/raster.h"
#include "zq_raster/tests/literal_and_ours.h"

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

// A stroke laid by way of a hint covers what one stroke of Qt's covers. Straight segments laid box
// by box along their length: a box that missed part of a stroke would leave its pixels out. A
// sparse string laid column by column: sagging across the window and past its edges, a fan of
// ribs, a closed loop, zoomed between pixels, and a hairline left to Qt.
TEST(StrokePath, LaysWhatOneStrokeLays)
{
    QPainterPath past = newPath();
    past.moveTo(-120, 40);
    past.lineTo(1100, 690);
    QPainterPath cord = newPath(), ribs = newPath(), loop = newPath();
    cord.moveTo(-80, 470);
    cord.quadTo(400, 600, 760, 500);
    for (int i = 1; i <= 5; ++i) {
        ribs.moveTo(660, 100);
        ribs.quadTo(200 + 160 * i, 160, 200 + 160 * i, 330);
    }
    loop.addEllipse(QRectF(300, 200, 500, 300));
    struct Case {
        const char *what;
        QList<QPainterPath> paths;
        double width;
        double zoom;
        double alpha;
        Hints hints;
    };
    QList<QPainterPath> spokes;
    for (int j = 0; j < 12; ++j)
        spokes.append(spoke(j));
    const Hints straight{.straight = true}, sparse{.sparse = true};
    const QList<Case> cases = {{"spokes", spokes, 4, 1.04, 0.9, straight}, {"spokes zoomed", spokes, 4, 2.08, 0.9, straight},
        {"burst", {burst()}, 2, 1.013, 0.6, straight}, {"burst zoomed", {burst()}, 2, 2.003, 0.6, straight},
        {"past the edges", {past}, 6, 1.5, 0.5, straight}, {"opaque", spokes, 4, 1.04, 1, straight},
        {"cord", {cord}, 2.5, 1, 0.6, sparse}, {"cord zoomed", {cord}, 2.5, 2.003, 0.6, sparse}, {"ribs", {ribs}, 2.5, 1.013, 0.25, sparse},
        {"closed loop", {loop}, 6, 0.77, 0.5, sparse}, {"hairline", {cord}, 1, 1, 0.6, sparse}};
    for (const Case &c : cases) {
        const auto draw = [&] {
            QImage image(1000, 700, QImage::Format_ARGB32_Premultiplied);
            image.fill(c.hints.sparse ? QColor(0x4A, 0x3A, 0x72) : QColor(0x3A, 0x2E, 0x66));
            QPainter painter(&image);
            if (c.hints.sparse)
                painter.setClipRect(QRectF(0, 0, 1000, 700));
            Canvas canvas(painter);
            if (c.hints.straight) {
                canvas.translate(500, 350);
                canvas.scale(c.zoom, c.zoom);
                canvas.translate(-500, -350);
            } else {
                canvas.scale(c.zoom, c.zoom);
            }
            const QColor colour = c.hints.sparse ? rgb(0xFFF4E0, c.alpha) : rgb(0xD9B8E8, c.alpha);
            for (const QPainterPath &path : c.paths)
                if (!strokePath(painter, path, colour, c.width, c.hints))
                    kit::strokeOnThread(painter, path, QPen(colour, c.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            return image;
        };
        const auto [literal, ours] = zq::testing::literalAndOurs(draw);
        const zq::testing::Closeness closeness = zq::testing::closeness(literal, ours);
        EXPECT_LE(closeness.mean, 0.05) << c.what << ": " << closeness.text().toStdString();
        EXPECT_LE(closeness.farShare, 0.0001) << c.what << ": " << closeness.text().toStdString();
    }
}

// Without a hint, or with one the path does not fit, nothing is drawn and the caller strokes it.
TEST(StrokePath, LeavesWhatNoHintFitsToTheCaller)
{
    QImage image(300, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    const QImage before = image;
    QPainter painter(&image);
    QPainterPath curve = newPath();
    curve.moveTo(10, 10);
    curve.quadTo(150, 190, 290, 10);
    EXPECT_FALSE(strokePath(painter, curve, rgb(0xFFF4E0, 0.6), 3, {}));
    EXPECT_FALSE(strokePath(painter, curve, rgb(0xFFF4E0, 0.6), 3, {.straight = true}));
    EXPECT_FALSE(strokePath(painter, curve, rgb(0xFFF4E0), 3, {.sparse = true}));
    painter.rotate(10);
    EXPECT_FALSE(strokePath(painter, curve, rgb(0xFFF4E0, 0.6), 3, {.sparse = true}));
    painter.resetTransform();
    {
        const LiteralDrawing literal;
        EXPECT_FALSE(strokePath(painter, spoke(1), rgb(0xFFF4E0, 0.6), 3, {.straight = true}));
    }
    painter.end();
    EXPECT_TRUE(image == before);
}
