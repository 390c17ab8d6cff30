/*
 * Fills one curved outline with a two-colour gradient through shadedFill and through Qt's own
 * fillPath, under several views, and requires the two pictures to be close. A second test covers
 * the inputs shadedFill declines: it must return false and leave the picture exactly as it was.
 * Both tests draw the same outline over the same two-tone background.
 */
#include "zq_scenes/cinema_c/shaded_fill.h"
#include "zq_scenes/scene_sprites.h"
#include "zq_scenes/tests/literal_drawing.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>


using namespace zq;

namespace {

// A paper-lantern-like outline: curves, a slanted side and a narrow bottom, so that partial
// coverage runs along every kind of edge.
QPainterPath paper()
{
    QPainterPath body;
    body.moveTo(-78, -86);
    body.cubicTo(-80, -112, 80, -112, 78, -86);
    body.lineTo(56, 92);
    body.quadTo(0, 102, -56, 92);
    body.closeSubpath();
    return body;
}

// The edge between dark and light at x = 210 runs through the middle of the outline, so partly
// covered rim pixels are blended over both tones.
QImage backdrop()
{
    QImage image(420, 420, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0x20, 0x18, 0x40));
    QPainter p(&image);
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

TEST(ShadedFill, LooksAsQtFillsTheGradient)
{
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
        // Painter transforms apply to a point in reverse order: a path point is turned, then
        // scaled, then shifted. Upright, the path's (0, 92) lands at (210, 302).
        auto view = [&](QPainter &p) {
            p.setRenderHint(QPainter::Antialiasing);
            p.translate(c.shift);
            p.scale(c.scale, c.scale);
            p.rotate(c.turn);
        };
        QImage qt = backdrop(), ours = backdrop();
        {
            QPainter p(&qt);
            view(p);
            // The gradient's ends are in the painter's units, so they turn and zoom with the path;
            // beyond them Qt's default spread holds the end colours.
            QLinearGradient g(c.from, c.to);
            g.setColorAt(0, QColor(first));
            g.setColorAt(1, QColor(last));
            p.fillPath(paper(), g);
        }
        {
            QPainter p(&ours);
            view(p);
            ASSERT_TRUE(shadedFill(p, paper(), c.from, first, c.to, last));
        }
        // The rasterizers cut curves into lines a little apart: the rims differ, the inside does not.
        const zq::testing::Closeness close = zq::testing::closeness(qt, ours);
        EXPECT_LE(close.mean, 0.1) << close.text().toStdString();
        EXPECT_TRUE(close.close()) << close.text().toStdString();
    }
}

TEST(ShadedFill, LeavesToQtWhatItCannotDrawAsQtDoes)
{
    const QRgb opaque = qRgb(0x80, 0x40, 0x20);
    struct Refusal {
        const char *name;
        QRgb first, last;
        double opacity;
        bool literal;
    };
    // Each row breaks one condition and keeps the others acceptable, so a refusal can only come
    // from that one.
    const Refusal refusals[] = {
        {"a translucent colour", qRgba(0x80, 0x40, 0x20, 0x80), opaque, 1, false},
        {"an opacity", opaque, opaque, 0.5, false},
        {"the literal drawing", opaque, opaque, 1, true},
    };
    for (const Refusal &r : refusals) {
        SCOPED_TRACE(r.name);
        const QImage before = backdrop();
        QImage image = before;
        SceneSprites::setLiteral(r.literal);
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setOpacity(r.opacity);
            p.translate(210, 210);
            // This expectation must not end the test early: the literal switch is static and would
            // stay on for later tests.
            EXPECT_FALSE(shadedFill(p, paper(), {0, -110}, r.first, {0, 100}, r.last));
        }
        SceneSprites::setLiteral(false);
        EXPECT_EQ(image, before);
    }
}
