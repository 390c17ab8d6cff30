#include "zq_scenes/tests/literal_drawing.h"
#include "zq_scenes/tests/scene_contract.h"

#include "zq_testing/test_paths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace zq;
using zq::testing::renderScene;
using zq::testing::SceneInputs;

// The backdrop is laid only about the edge between curtain and floor, which hide the rest of it:
// whatever lies under the scene must never show through, at any zoom, pixel ratio or offset.
TEST(Awards, NothingUnderTheSceneShowsThrough)
{
    const struct {
        QSize size;
        double ratio;
        QPointF offset;
        double t;
    } cases[] = {
        {QSize(1440, 900), 1, {0, 0}, 0},         {QSize(2880, 1800), 1, {0, 0}, 2.3},   {QSize(1000, 700), 1, {0, 0}, 4.4},
        {QSize(800, 450), 2, {0.5, 0.25}, 3.1},   {QSize(1234, 777), 1, {3.25, 7.5}, 6.2}, {QSize(1900, 600), 1.5, {1, 0}, 1.4},
        {QSize(1440, 900), 1, {0, 0}, 3.7},       {QSize(1366, 768), 1.25, {0, 0.5}, 5.1},
    };
    for (const auto &c : cases) {
        const auto draw = [&](QColor under) {
            const QSize pixels = (QSizeF(c.size) * c.ratio).toSize() + QSize(8, 16);
            QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
            image.fill(under);
            QPainter painter(&image);
            painter.translate(c.offset);
            painter.scale(c.ratio, c.ratio);
            Canvas canvas(painter);
            paintCinema(QStringLiteral("awards"), Shot{.canvas = canvas, .size = QSizeF(c.size), .time = c.t});
            return image;
        };
        // The shot's whole pixels, its partly covered rim left out.
        const QRect shot = QRectF(c.offset, QSizeF(c.size) * c.ratio).toAlignedRect().adjusted(1, 1, -1, -1);
        EXPECT_EQ(draw(Qt::transparent).copy(shot), draw(QColor(255, 0, 0)).copy(shot)) << c.size.width() << "x" << c.size.height() << " t=" << c.t;
    }
}

// The sender walking in under a fading tint and a growing light, and the glint crossing the cup,
// both ways: on the whole frame, and on the cup alone, where a glint cut wrongly would be lost in
// the frame's average. Doubled and placed between pixels too.
TEST(Awards, TheFadingFigureAndTheGlintDrawTheLiteralPicture)
{
    struct Case {
        QSize size;
        double pixelRatio;
        QPointF offset;
        double t;
    };
    const Case cases[] = {
        {QSize(1440, 900), 1, {}, 1.3},      {QSize(1440, 900), 1, {}, 2.3},        {QSize(1440, 900), 1, {}, 4.85},
        {QSize(720, 450), 2, {0.37, 0.61}, 2.45}, {QSize(1000, 400), 1, {3.5, 0.25}, 1.7}, {QSize(2880, 1800), 1, {}, 2.2},
    };
    const SceneInputs inputs;
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.size.width() << "x" << c.size.height() << " ratio " << c.pixelRatio << " t=" << c.t);
        const QSize image = (QSizeF(c.size) * c.pixelRatio).toSize() + QSize(8, 8);
        const auto [literal, kept] = zq::testing::literalAndKept(
            [&] { return zq::testing::renderPlaced("awards", c.size, c.t, inputs, c.pixelRatio, c.offset, image, Qt::black); });
        const zq::testing::Closeness whole = zq::testing::closeness(literal, kept);
        EXPECT_TRUE(whole.close()) << whole.text().toStdString();
        // The cup, standing from 1.7 s: 868 to 992 across and 432 to 612 down on the stage, under a
        // zoom of at most 5 % about the middle.
        const double scale = std::min(c.size.width() / 1440.0, c.size.height() / 900.0) * c.pixelRatio;
        const QPointF middle = c.offset * c.pixelRatio + QPointF(c.size.width(), c.size.height()) * c.pixelRatio / 2;
        const QRect cup = QRectF(middle + QPointF(860 - 720, 420 - 450) * 1.05 * scale, middle + QPointF(1000 - 720, 620 - 450) * 1.05 * scale)
                              .toAlignedRect();
        const zq::testing::Closeness onCup = zq::testing::closeness(literal.copy(cup), kept.copy(cup));
        EXPECT_LE(onCup.mean, 1) << onCup.text().toStdString();
        EXPECT_LE(onCup.farShare, 0.02) << onCup.text().toStdString();
    }
}
