/*
 * Compares fillFadingLight, which fills a path with a light fading out from a centre, with Qt's
 * radial gradient fill of the same path. The first test paints both onto copies of one backdrop
 * under the same transform and bounds the largest and the mean difference. The second changes one
 * painter setting or the image format at a time and expects a refusal that leaves the image as it
 * was.
 */
#include "zq_raster/raster.h"

#include "zq_testing/picture_difference.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

using namespace zq;

namespace {

// A lantern's paper: curved top, straight sides narrowing to a rounded mouth.
QPainterPath paper(double s)
{
    // With s = 100 the body reaches from about y = -105 at the top of the curve to 97 at the
    // mouth, and narrows from 78 to 56 either side of the middle.
    QPainterPath body;
    body.moveTo(-0.78 * s, -0.86 * s);
    body.cubicTo(-0.8 * s, -1.12 * s, 0.8 * s, -1.12 * s, 0.78 * s, -0.86 * s);
    body.lineTo(0.56 * s, 0.92 * s);
    body.quadTo(0, 1.02 * s, -0.56 * s, 0.92 * s);
    body.closeSubpath();
    return body;
}

struct Case {
    const char *name;
    QTransform transform;
    double size;     // of the paper
    QPointF centre;  // of the light
    double radius;
    QColor colour;
};

void qtFill(QPainter &p, const QPainterPath &path, const Case &c)
{
    // Qt blends gradient stops premultiplied by default, so the outer stop's red, green and blue
    // add nothing at zero alpha, and the light keeps the hue of c.colour all the way out. Past the
    // radius the last stop is repeated, which leaves the backdrop alone.
    QRadialGradient light(c.centre, c.radius);
    light.setColorAt(0, c.colour);
    light.setColorAt(1, QColor(0xFF, 0xE9, 0xB8, 0));
    p.fillPath(path, light);
}

} // namespace

// The light lands as Qt fills the same gradient: turned, doubled, cut by the picture's edge, larger
// or smaller than the shape, faint or strong, over a backdrop that shows any wrong blend.
TEST(FillFadingLight, FillsAsQtFillsTheGradient)
{
    // In "wider than the paper" the top edge is about 73 units from the centre of a 200 unit
    // light, so the fill is still strong where the path cuts it. "cut by the edge" runs off the
    // left and the bottom of the image.
    const Case cases[] = {
        {"upright", QTransform().translate(160, 130), 100, {0, 62}, 95, QColor(0xFF, 0xFA, 0xDE, 217)},
        {"turned a hair", QTransform().translate(150.3, 120.7).rotate(0.02), 100, {0, 62}, 95, QColor(0xFF, 0xFA, 0xDE, 190)},
        {"doubled and turned", QTransform().scale(2.06, 2.06).translate(80, 60).rotate(4), 48, {0, 30}, 45, QColor(0xFF, 0xFA, 0xDE, 217)},
        {"cut by the edge", QTransform().translate(20, 260), 110, {0, 68}, 104, QColor(0xFF, 0xFA, 0xDE, 217)},
        {"wider than the paper", QTransform().translate(160, 130), 60, {0, 10}, 200, QColor(0x80, 0xFF, 0x40, 255)},
        {"faint", QTransform().translate(160, 130), 100, {0, 62}, 95, QColor(0xFF, 0xFA, 0xDE, 9)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QImage qt = zq::testing::gradedBackdrop({320, 280}), ours = qt;
        const QPainterPath path = paper(c.size);
        {
            // The inner scopes end each painter before its image is compared.
            QPainter p(&qt);
            p.setRenderHint(QPainter::Antialiasing);
            p.setTransform(c.transform);
            qtFill(p, path, c);
        }
        {
            QPainter p(&ours);
            p.setRenderHint(QPainter::Antialiasing);
            p.setTransform(c.transform);
            // Stops the test on a refusal, since comparing an untouched backdrop would tell
            // nothing more.
            ASSERT_TRUE(fillFadingLight(p, path, c.centre, c.radius, c.colour));
        }
        EXPECT_LE(zq::testing::largestDifference(ours, qt), 3);
        EXPECT_LE(zq::testing::closeness(ours, qt).mean, 0.2);
    }
}

// What it cannot fill as Qt would is left to Qt, untouched.
TEST(FillFadingLight, LeavesToQtWhatItCannotFill)
{
    const QPainterPath path = paper(60);
    const QColor colour(0xFF, 0xFA, 0xDE, 200);
    struct Refusal {
        const char *name;
        QImage::Format format;
        void (*set)(QPainter &);
    };
    const Refusal refusals[] = {
        {"at an opacity", QImage::Format_ARGB32_Premultiplied, [](QPainter &p) { p.setOpacity(0.5); }},
        {"another blend", QImage::Format_ARGB32_Premultiplied, [](QPainter &p) { p.setCompositionMode(QPainter::CompositionMode_Plus); }},
        {"stretched", QImage::Format_ARGB32_Premultiplied, [](QPainter &p) { p.scale(1.5, 1); }},
        {"sheared", QImage::Format_ARGB32_Premultiplied, [](QPainter &p) { p.shear(0.2, 0); }},
        {"without antialiasing", QImage::Format_ARGB32_Premultiplied, [](QPainter &p) { p.setRenderHint(QPainter::Antialiasing, false); }},
        {"not premultiplied", QImage::Format_ARGB32, [](QPainter &) {}},
        {"literally", QImage::Format_ARGB32_Premultiplied, [](QPainter &) { setLiteralDrawing(true); }},
    };
    for (const Refusal &r : refusals) {
        SCOPED_TRACE(r.name);
        QImage image(200, 200, r.format);
        image.fill(QColor(0x30, 0x28, 0x50));
        // Shares its pixels with image until the painter opens, which detaches image and leaves
        // this copy as it was.
        const QImage before = image;
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.translate(100, 100);
            // Runs after the hint and the translation, so that a case can switch antialiasing off
            // again and a scale or shear acts about the shifted origin.
            r.set(p);
            EXPECT_FALSE(fillFadingLight(p, path, {0, 30}, 55, colour));
        }
        // The "literally" case turns on a switch that outlasts its painter, so it is cleared after
        // each case.
        setLiteralDrawing(false);
        EXPECT_EQ(image, before);
    }
}
