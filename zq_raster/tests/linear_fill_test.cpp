// Gradient fills done on the drawing thread look as Qt fills them; where they cannot be done as
// Qt would, nothing is drawn and Qt is left to it.

#include "zq_raster/raster.h"
#include "zq_raster/tests/literal_and_ours.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <functional>
#include <gtest/gtest.h>

using namespace zq;
using namespace zq::kit;

namespace {

// Holds linearFill to Qt's fillPath over cards, discs and a lantern outline, and checks that it
// returns false and leaves the picture alone where it cannot match Qt. The two likeness tests
// paint the same path, gradient and transform on two equal backdrops, then bound the difference
// that closeness reports. The refusal test begins with settings linearFill could accept and gives
// each case one reason to decline. One of those reasons is the shared literal drawing switch,
// which has to be reset before the next case.
const QSize kSize(320, 220);

QImage backdrop()
{
    return zq::testing::gradedBackdrop(kSize);
}

QLinearGradient gradient(QPointF from, QPointF to, QGradientStops stops)
{
    QLinearGradient g(from, to);
    g.setStops(stops);
    return g;
}

// Pairs a view with a name for the failure messages; the default transform leaves the path's units
// equal to pixels.
struct Turn {
    const char *name;
    QTransform transform;
};

// A paper-lantern-like outline: curves, a slanted side and a narrow bottom, so that partial
// coverage runs along every kind of edge.
QPainterPath paper()
{
    QPainterPath body;
    body.moveTo(-78, -86);
    // The curve stops short of its control points: its top is at -86 / 4 - 112 * 3 / 4 = -105.5.
    // The bottom curve likewise reaches 97, not 102, so a gradient from -110 to 100 spans the
    // whole outline without padding.
    body.cubicTo(-80, -112, 80, -112, 78, -86);
    body.lineTo(56, 92);
    body.quadTo(0, 102, -56, 92);
    // Closing adds the slanted left side, from (-56, 92) back up to (-78, -86).
    body.closeSubpath();
    return body;
}

QImage twoToneBackdrop()
{
    QImage image(420, 420, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0x20, 0x18, 0x40));
    QPainter p(&image);
    // The tones meet at x = 210, where the upright lantern is centred, so its left rim blends over
    // the light half and its right rim over the dark one. Wrong partial coverage would then show
    // against either.
    p.fillRect(QRect(0, 0, 210, 420), QColor(0xE0, 0xC0, 0x90));
    return image;
}

struct Case {
    const char *name;
    double scale;
    double turn; // degrees
    QPointF shift;
    QPointF from, to; // the gradient's ends, in the path's units
};

} // namespace

TEST(LinearFill, LooksAsQtFillsIt)
{
    QPainterPath card;
    card.addRoundedRect(QRectF(40.3, 30.6, 230, 150), 28, 28);
    QPainterPath disc;
    disc.addEllipse(QPointF(160, 110), 120, 95);
    const QGradientStops two{{0, QColor(255, 253, 248)}, {1, QColor(255, 240, 214)}};
    // Over the 240 units of the disc's gradient across, the step from 0.3 to 0.31 takes 2.4 units,
    // so a small error in position gives a plainly different colour.
    const QGradientStops many{{0, QColor(20, 40, 200)}, {0.3, QColor(250, 120, 40)}, {0.31, QColor(10, 200, 90)}, {1, QColor(240, 240, 20)}};
    const struct {
        const char *name;
        QPainterPath path;
        QLinearGradient gradient;
    } fills[] = {
        {"card, down", card, gradient({155, 30}, {155, 180}, two)},
        {"disc, across, many stops", disc, gradient({40, 0}, {280, 0}, many)},
        {"disc, slanted, padded past both ends", disc, gradient({120, 80}, {190, 150}, many)},
        {"card, no length", card, gradient({100, 100}, {100, 100}, two)},
    };
    QTransform zoomed, turned;
    zoomed.translate(0.37, -0.61);
    zoomed.scale(1.9, 1.9);
    // Turns about (160, 110), the middle of both the picture and the disc. The scales differ by
    // axis, so the slanted gradient's lines of equal colour are no longer square to its direction
    // on the device.
    turned.translate(160, 110);
    turned.rotate(-9);
    turned.scale(1.1, 0.95);
    turned.translate(-160, -110);
    for (const auto &fill : fills)
        for (const Turn &turn : {Turn{"plain", {}}, Turn{"zoomed", zoomed}, Turn{"turned", turned}}) {
            // Both start from the same pixels; painting on one detaches it and leaves the other as
            // it was.
            QImage qt = backdrop(), ours = qt;
            {
                QPainter p(&qt);
                p.setRenderHint(QPainter::Antialiasing);
                p.setTransform(turn.transform);
                p.fillPath(fill.path, fill.gradient);
            }
            {
                QPainter p(&ours);
                p.setRenderHint(QPainter::Antialiasing);
                p.setTransform(turn.transform);
                ASSERT_TRUE(linearFill(p, fill.path, fill.gradient)) << fill.name;
            }
            const zq::testing::Closeness c = zq::testing::closeness(qt, ours);
            EXPECT_LE(c.mean, 0.1) << fill.name << " " << turn.name << ": " << c.text().toStdString();
            EXPECT_TRUE(c.close()) << fill.name << " " << turn.name << ": " << c.text().toStdString();
        }
}

TEST(LinearFill, LeavesToQtWhatItCannotFillAsQtDoes)
{
    QPainterPath card;
    card.addRoundedRect(QRectF(40, 30, 230, 150), 28, 28);
    const QGradientStops opaque{{0, QColor(255, 253, 248)}, {1, QColor(90, 40, 214)}};
    // Runs from the card's top at 30 to its bottom at 180 in opaque colours with the default
    // spread, so that a case using it is declined for its own change and not for the gradient.
    const QLinearGradient plain = gradient({0, 30}, {0, 180}, opaque);
    const struct {
        const char *name;
        QLinearGradient gradient;
        std::function<void(QPainter &)> set;
    } cases[] = {
        {"translucent stop", gradient({0, 30}, {0, 180}, {{0, QColor(255, 0, 0, 128)}, {1, QColor(0, 0, 255)}}), [](QPainter &) {}},
        {"one stop", gradient({0, 30}, {0, 180}, {{0, QColor(255, 0, 0)}}), [](QPainter &) {}},
        {"reflected", [&] {
             // The shared gradient is const, so the spread is changed on a copy and the other
             // cases keep theirs.
             QLinearGradient g = plain;
             g.setSpread(QGradient::ReflectSpread);
             return g;
         }(),
         [](QPainter &) {}},
        {"object mode", [&] {
             QLinearGradient g = plain;
             // In this mode the ends are read relative to the bounds of the filled shape, not in
             // the path's units.
             g.setCoordinateMode(QGradient::ObjectMode);
             return g;
         }(),
         [](QPainter &) {}},
        {"opacity", plain, [](QPainter &p) { p.setOpacity(0.5); }},
        {"plus", plain, [](QPainter &p) { p.setCompositionMode(QPainter::CompositionMode_Plus); }},
        {"no anti-aliasing", plain, [](QPainter &p) { p.setRenderHint(QPainter::Antialiasing, false); }},
        {"a clip that is not a rectangle", plain, [](QPainter &p) {
             QPainterPath round;
             round.addEllipse(QPointF(150, 100), 80, 60);
             p.setClipPath(round);
         }},
        {"literal", plain, [](QPainter &) { setLiteralDrawing(true); }},
    };
    for (const auto &c : cases) {
        QImage image = backdrop();
        const QImage before = image;
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            // Runs after the smoothing hint is set, since one case has to turn that hint off
            // again.
            c.set(p);
            // EXPECT rather than ASSERT, so a failure still goes on to the reset of literal
            // drawing below.
            EXPECT_FALSE(linearFill(p, card, c.gradient)) << c.name;
        }
        // Needed after each case, because a switch left on would make linearFill decline whatever
        // is tried next, for the wrong reason.
        setLiteralDrawing(false);
        EXPECT_EQ(image, before) << c.name;
    }
}

TEST(LinearFill, ShadesALanternAsQtDoes)
{
    // In the padded case, the position along the gradient at (56, 92) is (66 * 30 + 132 * 70) /
    // 5800, about 1.9, and at (-78, -86) about -0.9. Everything below 0 takes the first colour and
    // everything above 1 the last.
    const Case cases[] = {
        {"upright", 1, 0, {210, 210}, {0, -110}, {0, 100}},
        {"zoomed and barely turned", 1.9, 1.5, {210.3, 205.6}, {0, -110}, {0, 100}},
        {"turned far", 1.2, 33, {200, 214}, {0, -110}, {0, 100}},
        {"padded beyond both ends", 1.5, -4, {211.5, 209.25}, {-10, -40}, {20, 30}},
        {"running sideways and reversed", 1, 0, {210, 210}, {90, 0}, {-90, 0}},
    };
    const QRgb first = qRgb(0xFF, 0xD9, 0xA0), last = qRgb(0xF2, 0x92, 0x4A);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both painters get their view from here. The path is drawn about its own origin, so the
        // shift places the lantern's middle, and since the scale is even, scaling before turning
        // gives the same view as the reverse.
        auto view = [&](QPainter &p) {
            p.setRenderHint(QPainter::Antialiasing);
            p.translate(c.shift);
            p.scale(c.scale, c.scale);
            p.rotate(c.turn);
        };
        QImage qt = twoToneBackdrop(), ours = twoToneBackdrop();
        {
            QPainter p(&qt);
            view(p);
            QLinearGradient g(c.from, c.to);
            g.setColorAt(0, QColor(first));
            g.setColorAt(1, QColor(last));
            p.fillPath(paper(), g);
        }
        {
            QPainter p(&ours);
            view(p);
            QLinearGradient g(c.from, c.to);
            g.setColorAt(0, QColor(first));
            g.setColorAt(1, QColor(last));
            // A refusal ends the test here, as comparing a bare backdrop with Qt's lantern would
            // say nothing about the shading.
            ASSERT_TRUE(linearFill(p, paper(), g));
        }
        // The rasterizers cut curves into lines a little apart: the rims differ, the inside does not.
        const zq::testing::Closeness close = zq::testing::closeness(qt, ours);
        EXPECT_LE(close.mean, 0.1) << close.text().toStdString();
        EXPECT_TRUE(close.close()) << close.text().toStdString();
    }
}
