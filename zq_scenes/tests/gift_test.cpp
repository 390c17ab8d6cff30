#include "zq_scenes/cinema.h"
#include "zq_scenes/cinema_a/faint.h"
#include "zq_scenes/kit/scene_sprites.h"
#include "zq_scenes/sheet.h"

#include "zq_scenes/tests/scene_contract.h"

#include "zq_testing/test_paths.h"
#include "zq_raster/raster.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace zq;
using zq::testing::renderScene;
using zq::testing::SceneInputs;

// The light shafts are filled in bands of rows to keep Qt's blend on the drawing thread: the bands
// must meet without a seam or an overlap. Cut edges put a pixel centre lying on an edge a hair to
// one side now and then; a seam or an overlap would change a whole row of the shaft.
TEST(FaintPolygon, BandsGiveTheSameFillAsOne)
{
    const QColor light = rgb(0xFFF6D2, 0.13);
    const QPolygonF shafts[] = {
        {{QPointF(700, 430), QPointF(760, 430), QPointF(1400, -600), QPointF(1280, -600)}},
        {{QPointF(720, 760), QPointF(720 + 1500 * std::cos(-1.2), 760 + 1500 * std::sin(-1.2)),
          QPointF(720 + 1500 * std::cos(-1.1), 760 + 1500 * std::sin(-1.1))}},
    };
    // The stage's own scale, a zoom that puts band edges between device rows, and a doubled one.
    for (const double scale : {0.5, 1.0, 1.0371, 2.0})
        for (const QPolygonF &shaft : shafts) {
            auto draw = [&](bool banded) {
                QImage image(1440, 900, QImage::Format_ARGB32_Premultiplied);
                image.fill(QColor(0xEDB7A6));
                QPainter painter(&image);
                painter.translate(0.3, 17.61);
                painter.scale(scale, scale);
                Canvas canvas(painter);
                if (banded) {
                    kit::faintPolygon(canvas, shaft, light);
                } else {
                    QPainterPath path;
                    path.addPolygon(shaft);
                    path.closeSubpath();
                    painter.fillPath(path, light);
                }
                return image;
            };
            const QImage banded = draw(true), whole = draw(false);
            int differing = 0, worstRow = 0;
            for (int y = 0; y < banded.height(); ++y) {
                int row = 0;
                for (int x = 0; x < banded.width(); ++x)
                    row += banded.pixel(x, y) != whole.pixel(x, y);
                differing += row;
                worstRow = std::max(worstRow, row);
            }
            EXPECT_LE(worstRow, 2) << "scale " << scale;
            EXPECT_LE(differing, 64) << "scale " << scale;
        }
}

// A faint line's polygon outline stays within a level or two of the stroke the literal drawing
// makes, caps included.
TEST(FaintPolygon, ALineLooksLikeItsRoundCappedStroke)
{
    for (const double scale : {1.0, 2.0}) {
        auto draw = [&](bool literal) {
            QImage image(1440, 900, QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(0xFFEFD6));
            QPainter painter(&image);
            painter.scale(scale, scale);
            Canvas canvas(painter);
            setLiteralDrawing(literal);
            for (int i = 0; i < 12; ++i)
                kit::faintLine(canvas, QPointF(560, 200), QPointF(560 + 400 * std::cos(0.52 * i), 200 + 400 * std::sin(0.52 * i)),
                               rgb(0xFFF6D8, 0.1), 46);
            setLiteralDrawing(false);
            return image;
        };
        const QImage smooth = draw(true), plain = draw(false);
        int far = 0;
        double sum = 0;
        for (int y = 0; y < smooth.height(); ++y)
            for (int x = 0; x < smooth.width(); ++x) {
                const QRgb a = smooth.pixel(x, y), b = plain.pixel(x, y);
                const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
                sum += d;
                far += d > 8;
            }
        EXPECT_EQ(far, 0) << "scale " << scale;
        EXPECT_LE(sum / (smooth.width() * smooth.height()), 0.05) << "scale " << scale;
    }
}
