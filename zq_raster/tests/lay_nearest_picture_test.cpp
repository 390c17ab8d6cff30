#include "zq_raster/raster.h"

#include "zq_raster/tests/literal_and_ours.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QRadialGradient>

using namespace zq;

namespace {

// A soft spot with a clear rim, premultiplied, as the soft lanterns' pictures are.
QImage softPicture()
{
    QImage picture(180, 230, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    QRadialGradient spot(QPointF(80, 120), 80);
    spot.setColorAt(0, QColor(0xFF, 0xD9, 0xA0, 128));
    spot.setColorAt(0.6, QColor(0xF2, 0x92, 0x4A, 90));
    spot.setColorAt(1, QColor(0xF2, 0x92, 0x4A, 0));
    p.fillRect(picture.rect(), spot);
    return picture;
}

// Rows and columns of one texel in two colours inside a clear rim: a texel taken from the wrong row
// or column shows at once.
QImage stripedPicture()
{
    QImage picture(150, 120, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    for (int y = 2; y < picture.height() - 2; ++y)
        for (int x = 2; x < picture.width() - 2; ++x)
            picture.setPixel(x, y, (y % 2 == 0) != (x % 7 == 0) ? qRgba(200, 60, 40, 255) : qRgba(20, 40, 120, 200));
    return picture;
}

} // namespace

// Sharp texels land where Qt lays them: only pixel centres that fall within a hair of a texel's
// edge may take its neighbour.
TEST(LayNearestPicture, TakesTheTexelsQtTakes)
{
    const QTransform turns[] = {QTransform().translate(40.3, 30.6).rotateRadians(0.1).scale(1 / 1.03, 1 / 1.03),
                                QTransform().translate(80.5, 20.2).rotateRadians(-0.06).scale(1.7, 1.7),
                                QTransform().translate(30.25, 60.75).rotateRadians(0.02)};
    const QImage picture = stripedPicture();
    for (const QTransform &toDevice : turns) {
        SCOPED_TRACE(toDevice.m12());
        QImage qt = zq::testing::gradedBackdrop({320, 300}), ours = qt;
        {
            QPainter p(&qt);
            p.setTransform(toDevice);
            p.drawImage(QPointF(0, 0), picture);
        }
        ASSERT_TRUE(layNearestPicture(ours, ours.rect(), picture, toDevice));
        EXPECT_LE(zq::testing::closeness(ours, qt).farShare, 0.01);
    }
}

// The picture lands as Qt lays it without smoothing: turned either way, shrunk, grown, and cut by
// the canvas's edges, no pixel more than a few levels off where a pixel centre falls on the other
// side of a texel's edge, and a fraction of a level on average.
TEST(LayNearestPicture, LaysThePictureAsQtDoes)
{
    struct Case {
        const char *name;
        QTransform toDevice;
    };
    const Case cases[] = {
        {"upright, one to one", QTransform::fromTranslate(40, 30)},
        {"turned", QTransform().translate(120.3, 20.7).rotateRadians(0.1).scale(1 / 1.03, 1 / 1.03)},
        {"turned back, grown", QTransform().translate(60.5, 80.25).rotateRadians(-0.09).scale(1.9, 1.9)},
        {"cut by the edges", QTransform().translate(-50.2, 260.6).rotateRadians(0.07).scale(1.4, 1.4)},
    };
    const QImage picture = softPicture();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QImage qt = zq::testing::gradedBackdrop({420, 380}), ours = qt;
        {
            QPainter p(&qt);
            p.setTransform(c.toDevice);
            p.drawImage(QPointF(0, 0), picture);
        }
        ASSERT_TRUE(layNearestPicture(ours, ours.rect(), picture, c.toDevice));
        EXPECT_LE(zq::testing::largestDifference(ours, qt), 6);
        EXPECT_LE(zq::testing::closeness(ours, qt).mean, 0.1);
    }
}

// Only the area asked for changes, and laid in bands of rows the picture is the one laid at once.
TEST(LayNearestPicture, LaysOnlyTheAreaAskedFor)
{
    const QImage picture = softPicture();
    const QTransform toDevice = QTransform().translate(100.4, 30.6).rotateRadians(0.08).scale(1.5, 1.5);
    const QImage before = zq::testing::gradedBackdrop({400, 400});
    QImage whole = before;
    ASSERT_TRUE(layNearestPicture(whole, whole.rect(), picture, toDevice));
    ASSERT_NE(whole, before);

    QImage banded = before;
    for (int top = 0; top < 400; top += 13)
        ASSERT_TRUE(layNearestPicture(banded, QRect(0, top, 400, 13), picture, toDevice));
    EXPECT_EQ(banded, whole);

    const QRect area(150, 120, 60, 90);
    QImage part = before;
    ASSERT_TRUE(layNearestPicture(part, area, picture, toDevice));
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 400; ++x)
            ASSERT_EQ(part.pixel(x, y), (area.contains(x, y) ? whole : before).pixel(x, y)) << x << "," << y;
}

// What it cannot lay it leaves alone, and says so.
TEST(LayNearestPicture, RefusesWhatItCannotLay)
{
    const QImage picture = softPicture();
    const QImage before = zq::testing::gradedBackdrop({200, 200});
    struct Case {
        const char *name;
        QImage picture;
        QTransform toDevice;
    };
    const Case cases[] = {
        {"sheared", picture, QTransform(1, 0.2, 0, 1, 0, 0)},
        {"mirrored", picture, QTransform::fromScale(-1, 1)},
        {"not premultiplied", picture.convertToFormat(QImage::Format_ARGB32), QTransform()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QImage canvas = before;
        EXPECT_FALSE(layNearestPicture(canvas, canvas.rect(), c.picture, c.toDevice));
        EXPECT_EQ(canvas, before);
    }
    QImage wide = QImage(before.size(), QImage::Format_RGBA64_Premultiplied);
    wide.fill(Qt::black);
    EXPECT_FALSE(layNearestPicture(wide, wide.rect(), picture, QTransform()));
}

// At an opacity the picture lands as Qt lays it at that opacity: each texel scaled first, as Qt
// scales it, on the picture's own pixels within a level of Qt's own rounding; an opacity that
// rounds to nothing lays nothing.
TEST(LayNearestPicture, AtAnOpacityLaysThePictureAsQtDoes)
{
    struct Case {
        const char *name;
        QTransform toDevice;
        double opacity;
        int most; // levels off at any pixel
    };
    const Case cases[] = {
        {"upright, one to one, faint", QTransform::fromTranslate(40, 30), 0.13, 1},
        {"upright, one to one, strong", QTransform::fromTranslate(12, 50), 0.87, 1},
        {"stretched", QTransform().translate(30.4, 20.6).scale(2.07, 2.07), 0.22, 6},
        {"turned, grown", QTransform().translate(60.5, 80.25).rotateRadians(-0.09).scale(1.9, 1.9), 0.5, 6},
    };
    const QImage picture = softPicture();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QImage qt = zq::testing::gradedBackdrop({420, 380}), ours = qt;
        {
            QPainter p(&qt);
            p.setTransform(c.toDevice);
            p.setOpacity(c.opacity);
            p.drawImage(QPointF(0, 0), picture);
        }
        const uint level = uint(qRound(c.opacity * 256) * 255) >> 8;
        ASSERT_TRUE(layNearestPicture(ours, ours.rect(), picture, c.toDevice, level));
        EXPECT_LE(zq::testing::largestDifference(ours, qt), c.most);
        EXPECT_LE(zq::testing::closeness(ours, qt).mean, 0.1);
    }
    QImage canvas = zq::testing::gradedBackdrop({420, 380});
    const QImage before = canvas;
    ASSERT_TRUE(layNearestPicture(canvas, canvas.rect(), picture, QTransform::fromTranslate(10, 10), 0));
    EXPECT_EQ(canvas, before);
}
