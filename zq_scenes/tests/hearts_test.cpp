#include "zq_scenes/cinema.h"
#include "zq_scenes/cinema_a/sparse_blur.h"
#include "zq_scenes/sheet.h"

#include "zq_paint/blur.h"

#include "zq_scenes/tests/scene_contract.h"

#include "zq_testing/test_paths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace zq;
using zq::testing::renderScene;
using zq::testing::SceneInputs;

TEST(Hearts, KeepsTheSceneContract)
{
    zq::testing::ContractOptions options;
    options.messageHiddenAt = 2.5;
    options.messageShownAt = 3.5;
    EXPECT_THAT(zq::testing::sceneContractFailures("hearts", options), ::testing::IsEmpty());
}

TEST(Hearts, BothSparklesSitOnTheTipAtTheStart)
{
    const QRgb tip = renderScene("hearts", QSize(1440, 900), 0).pixel(760, 670);
    EXPECT_GE(qRed(tip), 235);
    EXPECT_GE(qGreen(tip), 235);
    EXPECT_GE(qBlue(tip), 235);
}

// The outline's haze laid stretch by stretch is the haze laid whole, to the pixel: zoomed, off the
// whole pixels and cut by the window's edge.
TEST(Hearts, SparseSoftStrokeLaysTheSamePixelsAsSoftStroke)
{
    QPainterPath side;
    side.moveTo(0, 300);
    side.cubicTo(-520, 20, -330, -330, 0, -150);
    const QPen pen(QColor(224, 113, 143, 89), 30, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    for (const double zoom : {1.0, 2.07}) {
        for (const QPointF at : {QPointF(400.3, 380.6), QPointF(90.5, 700.25)}) {
            const auto draw = [&](bool sparse) {
                QImage image(900, 800, QImage::Format_ARGB32_Premultiplied);
                image.fill(QColor(0xFD, 0xED, 0xEE));
                QPainter p(&image);
                p.setRenderHint(QPainter::Antialiasing);
                p.translate(at);
                p.scale(zoom, zoom);
                if (sparse)
                    kit::sparseSoftStroke(p, side, pen, 18);
                else
                    softStroke(p, side, pen, 18);
                return image;
            };
            EXPECT_EQ(draw(true), draw(false)) << "zoom " << zoom << " at " << at.x() << ", " << at.y();
        }
    }
}

TEST(Hearts, ContactSheets)
{
    const QString folder = zq::testing::outputDir("scenes");
    ASSERT_TRUE(contactSheet(sheetSpark("hearts"), {1.1, 2.6, 6.2}, {.columns = 3})
                    .save(folder + "/hearts-sheet.png"));
    ASSERT_TRUE(contactSheet(sheetSpark("hearts"), {2.6, 6.2}, {.columns = 2, .partner = true})
                    .save(folder + "/hearts-partner-sheet.png"));
    ASSERT_TRUE(contactSheet(sheetSpark("hearts"), {0}, {.frame = QSize(1440, 450), .columns = 1, .reduceMotion = true})
                    .save(folder + "/hearts-reduced-wide.png"));
}
