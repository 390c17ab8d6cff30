#include "zq_scenes/cinema.h"
#include "zq_raster/raster.h"
#include "zq_scenes/kit/cinema_kit.h"
#include "zq_scenes/sheet.h"

#include "zq_scenes/tests/literal_drawing.h"
#include "zq_scenes/tests/scene_contract.h"

#include "zq_testing/test_paths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QPainter>

using namespace zq;
using zq::testing::renderScene;
using zq::testing::SceneInputs;

// A balloon's gradient worked out pixel by pixel is Qt's gradient fill: the light where Qt puts it
// (its centre off the oval's, padded past its radius), the colours between two stops and three (a
// planet's), the rim smoothed the same, at the stage's scale, a zoom off whole pixels and a doubled
// one, and cut by the window's edge. Both ways of working it out: colours looked up in a table and
// computed along the stops (also padded before the first stop and after the last, and with more
// stops than it computes, when it hands over to the table).
TEST(BalloonGradient, IsQtsGradientFill)
{
    struct Case {
        double scale;
        QPointF shift;
        QPointF at; // the balloon's middle
        double size;
        QGradientStops stops;
        double mean = 0.01; // against Qt's own table, which rounds sharper steps its own way
    };
    const QGradientStops two = {{0, QColor(0xF5C8D1)}, {1, QColor(0xE8607D)}};
    const QGradientStops three = {{0, QColor(0xF4B183)}, {0.5, QColor(0xC8607A)}, {1, QColor(0x5A2E66)}};
    const QGradientStops padded = {{0.2, QColor(0xFFF1C4)}, {0.45, QColor(0x8E7CC3)}, {0.8, QColor(0x1B2B5A)}};
    QGradientStops many;
    for (int i = 0; i <= 7; ++i)
        many.append({i / 7.0, QColor::fromHsv(40 * i, 160, 240 - 20 * i)});
    const QList<Case> cases = {
        {1, {0, 0}, {200, 150}, 50, two},           {1.0371, {0.37, -3.2}, {300, 200}, 62, two}, {2, {0, 0}, {180, 120}, 44, two},
        {1.5, {0.5, 0.25}, {20, 190}, 60, two},     {1.0371, {0.37, -3.2}, {240, 170}, 80, three},
        {1.25, {0.1, 0.6}, {240, 130}, 90, padded, 0.03}, {1, {0, 0}, {230, 160}, 85, many, 0.03},
    };
    using Fill = bool (*)(QPainter &, const QPainterPath &, const QPointF &, double, const QGradientStops &);
    for (const Fill fill : {Fill(kit::radialFillFromTable), Fill(kit::radialFill)})
        for (const Case &c : cases) {
            auto draw = [&](bool literal) {
                QImage image(480, 320, QImage::Format_ARGB32_Premultiplied);
                image.fill(QColor(0xFBC9B6));
                QPainter painter(&image);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.translate(c.shift);
                painter.scale(c.scale, c.scale);
                const double b = c.size, x = c.at.x(), y = c.at.y();
                QPainterPath oval;
                oval.addEllipse(QRectF(x - 0.85 * b, y - b, 1.7 * b, 2 * b));
                const QPointF light(x - 0.3 * b, y - 0.4 * b);
                if (literal || !fill(painter, oval, light, 1.8 * b, c.stops)) {
                    EXPECT_TRUE(literal) << "refused at scale " << c.scale;
                    QRadialGradient g(light, 1.8 * b);
                    g.setStops(c.stops);
                    painter.fillPath(oval, g);
                }
                return image;
            };
            const QImage qt = draw(true), own = draw(false);
            const zq::testing::Closeness near = zq::testing::closeness(qt, own);
            const std::string way = fill == Fill(kit::radialFill) ? "computed" : "table";
            EXPECT_LE(near.mean, c.mean) << way << " scale " << c.scale << ": " << near.text().toStdString();
            // FreeType and Qt smooth a flat stretch of the rim a little differently: a handful of pixels.
            EXPECT_LE(near.farShare, 1e-4) << way << " scale " << c.scale << ": " << near.text().toStdString();
        }
}

// The bursts leave from 1.5 s on, from the lower corners.
TEST(Confetti, TheBurstsStartAt15)
{
    const QSize size(720, 450);
    const QImage before = renderScene("confetti", size, 1.49), after = renderScene("confetti", size, 2.0);
    // The lower corners, where the bursts leave, change once they fly.
    const QRect corner(0, 300, 120, 150);
    EXPECT_NE(before.copy(corner), after.copy(corner));
}
