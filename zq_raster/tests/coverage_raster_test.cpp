// The coverage the scan converter hands over is the coverage Qt's own fill has, pixel by pixel,
// within its clip and nowhere else.

#include "zq_raster/coverage/coverage_raster_p.h"

#include <QImage>
#include <QPainter>
#include <QPainterPathStroker>

#include <cmath>
#include <string>
#include <gtest/gtest.h>

using namespace zq;

namespace {

const QSize kSize(300, 240);

struct Case {
    const char *name;
    QPainterPath path;
    QTransform transform;
    QRect clip;
};

void addStar(QPainterPath &p, QPointF c, double outer, double inner)
{
    for (int i = 0; i < 10; ++i) {
        // Ten corners 36° apart, outer and inner by turns, starting straight above c: i = 0 gives
        // (c.x, c.y - outer).
        const double a = M_PI * i / 5 - M_PI / 2, r = i % 2 ? inner : outer;
        const QPointF at = c + QPointF(r * std::cos(a), r * std::sin(a));
        i == 0 ? p.moveTo(at) : p.lineTo(at);
    }
    p.closeSubpath();
}

// Two stars over one another: the fill rule decides their overlap.
QPainterPath stars(Qt::FillRule rule)
{
    QPainterPath p;
    // Both stars run the same way round, so their overlap winds twice: filled under the winding
    // rule, left clear under odd-even.
    addStar(p, QPointF(130, 110), 100, 40);
    addStar(p, QPointF(155, 120), 60, 24);
    p.setFillRule(rule);
    return p;
}

QList<Case> cases()
{
    QPainterPath ring;
    // Under the path's default odd-even rule the smaller ellipse is a hole.
    ring.addEllipse(QPointF(150, 120), 110, 90);
    ring.addEllipse(QPointF(160, 115), 50, 40);
    QPainterPath card;
    card.addRoundedRect(QRectF(40.3, 30.6, 220, 170), 28, 28);
    QPen edge(Qt::black, 2);
    const QPainterPath cardEdge = QPainterPathStroker(edge).createStroke(card);
    QPainterPath past;
    past.addRoundedRect(QRectF(-60, -50, 420, 340), 80, 80);
    QPainterPath wedge; // long shallow edges cross many columns a row
    // The upper edge drops 18.5 rows in 350 columns, so it crosses about 19 columns in each row.
    wedge.moveTo(-20, 100.2);
    wedge.lineTo(330, 118.7);
    wedge.lineTo(-20, 121.9);
    wedge.closeSubpath();
    QPainterPath dots;
    for (int i = 0; i < 30; ++i)
        dots.addEllipse(QPointF(8 + (i * 53) % 290, 9 + (i * 37) % 220), 0.4 + i % 5, 0.4 + i % 5);
    QPainterPath curve;
    curve.moveTo(20, 220);
    curve.cubicTo(60, -80, 260, 320, 290, 20);
    curve.lineTo(150, 230);
    curve.closeSubpath();
    QTransform turned;
    // Qt applies the last call to a point first: the picture's middle is moved to the origin, then
    // the shape is scaled, turned and moved back.
    turned.translate(150, 120);
    turned.rotate(23);
    turned.scale(1.3, 0.9);
    turned.translate(-150, -120);
    QTransform zoomed;
    zoomed.translate(-0.37, 0.61);
    zoomed.scale(2, 2);
    const QRect all(QPoint(0, 0), kSize);
    const QRect inner(37, 29, 181, 133);
    // The last ring is shifted to columns -160 to 60, so only its right end reaches the inner
    // clip, which starts at column 37.
    return {
        {"ring odd-even", ring, {}, all},
        {"stars winding", stars(Qt::WindingFill), turned, all},
        {"stars odd-even", stars(Qt::OddEvenFill), {}, all},
        {"card edge", cardEdge, turned, all},
        {"card edge, zoomed", cardEdge, zoomed, all},
        {"past every edge", past, turned, all},
        {"past every edge, clipped", past, {}, inner},
        {"wedge", wedge, {}, all},
        {"wedge, clipped", wedge, turned, inner},
        {"dots", dots, zoomed, all},
        {"curve, clipped", curve, {}, inner},
        {"left of the clip", ring, QTransform::fromTranslate(-200, 0), inner},
    };
}

QImage fromQt(const Case &c)
{
    QImage image(kSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Set before the transform, so the clip stays in picture pixels, as renderCoverage is given
    // it. Opaque white over clear then leaves the coverage itself in alpha.
    p.setClipRect(c.clip);
    p.setTransform(c.transform);
    p.fillPath(c.path, Qt::white);
    return image;
}

struct Laid {
    QImage image;
    int outside = 0;
};

void lay(int row, int count, const CoverageRun *runs, void *user)
{
    Laid &laid = *static_cast<Laid *>(user);
    for (int i = 0; i < count; ++i)
        for (int x = runs[i].x; x < runs[i].x + runs[i].length; ++x) {
            // setPixel needs a place inside the picture; pixels of a run beyond it are counted
            // instead, for the test to fail on.
            if (!laid.image.rect().contains(x, row)) {
                ++laid.outside;
                continue;
            }
            const uint c = runs[i].coverage;
            laid.image.setPixel(x, row, qRgba(c, c, c, c));
        }
}

} // namespace

TEST(CoverageRaster, HasTheCoverageOfQtsFill)
{
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        // 340 by 280, larger than each clip, so that runs a little past the clip are recorded and
        // counted as strayed.
        Laid laid{QImage(kSize.grownBy({0, 0, 40, 40}), QImage::Format_ARGB32_Premultiplied)};
        laid.image.fill(Qt::transparent);
        ASSERT_TRUE(renderCoverage(c.path, c.transform, c.clip, lay, &laid));
        EXPECT_EQ(laid.outside, 0);
        const QImage qt = fromQt(c);
        double sum = 0;
        int worst = 0, covered = 0, strayed = 0;
        for (int y = 0; y < laid.image.height(); ++y)
            for (int x = 0; x < laid.image.width(); ++x) {
                const int ours = qAlpha(laid.image.pixel(x, y));
                // The clips lie within kSize, so skipping here also keeps qt.pixel below from
                // reading past its smaller picture.
                if (!c.clip.contains(x, y)) {
                    strayed += ours != 0;
                    continue;
                }
                const int theirs = qAlpha(qt.pixel(x, y));
                covered += theirs > 0;
                sum += std::abs(ours - theirs);
                worst = std::max(worst, std::abs(ours - theirs));
            }
        EXPECT_EQ(strayed, 0);
        // A dot a few pixels wide is cut into fewer pieces than Qt cuts it: its rim may differ more.
        EXPECT_LE(worst, std::string(c.name) == "dots" ? 16 : 6);
        // Averaged over all 72000 pixels, clipped away or not: a total difference of 14400 at
        // most, which catches a slight bias that the limit on the worst pixel lets by.
        EXPECT_LE(sum / (kSize.width() * kSize.height()), 0.2);
        // Two clear pictures would agree perfectly, so some cover is demanded.
        if (std::string(c.name) != "left of the clip") {
            EXPECT_GT(covered, 0);
        }
    }
}

TEST(CoverageRaster, TurnsDownWhatItCannotRender)
{
    QPainterPath square;
    square.addRect(10, 10, 20, 20);
    Laid laid{QImage(kSize, QImage::Format_ARGB32_Premultiplied)};
    laid.image.fill(Qt::transparent);
    QTransform project;
    // The 0.001 is m13, which makes the transform a perspective one.
    project.setMatrix(1, 0, 0.001, 0, 1, 0, 0, 0, 1);
    EXPECT_FALSE(renderCoverage(square, project, QRect(QPoint(0, 0), kSize), lay, &laid));
    EXPECT_FALSE(renderCoverage(square, QTransform::fromScale(1e7, 1e7), QRect(QPoint(0, 0), kSize), lay, &laid));
    // Both refusals were given the same picture, so one comparison shows that neither laid
    // anything before returning false.
    EXPECT_EQ(laid.image, [] {
        QImage clear(kSize, QImage::Format_ARGB32_Premultiplied);
        clear.fill(Qt::transparent);
        return clear;
    }());
}
