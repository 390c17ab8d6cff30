// A linear gradient laid through a coverage mask gives exactly the pixels Qt gives for the mask
// filled with the gradient (SourceIn) and laid 1:1 (SourceOver), under any turn, scale and offset.

#include "zq_motion/character/gradient_through_mask.h"

#include "zq_testing/test_paths.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

using namespace zq;

namespace {

// Something to lay over: translucent and opaque colours in bands.
QImage background()
{
    // The rows from 100 down stay fully transparent, so a mask can land on three kinds of
    // destination: opaque, partly transparent (alpha 120) and empty.
    QImage image(160, 140, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.fillRect(QRect(0, 0, 160, 50), QColor(40, 120, 200));
    p.fillRect(QRect(0, 50, 160, 50), QColor(200, 60, 90, 120));
    return image;
}

struct Case {
    const char *name;
    double turn;      // degrees
    double scale;     // device pixels a unit
    QPoint at;        // where the mask lies on the picture
    bool translucent; // a stop below full alpha
    QRect clip;       // the painter's clip in device pixels, or none
};

// The end points are in the same units as the path in maskOf, so one toMask places both the
// gradient and the shape. The spread is left at Qt's default, which is pad.
QLinearGradient gradientOf(const Case &c)
{
    QLinearGradient g(QPointF(-20, -30), QPointF(25, 28));
    g.setColorAt(0, QColor(250, 230, 200));
    g.setColorAt(0.48, c.translucent ? QColor(120, 200, 90, 140) : QColor(120, 200, 90));
    g.setColorAt(1, QColor(60, 40, 70));
    return g;
}

// The mask of an arm-like stroke under `toMask`.
QImage maskOf(const QTransform &toMask, const QSize &size)
{
    QImage mask(size, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    QPainter q(&mask);
    q.setRenderHint(QPainter::Antialiasing);
    q.setTransform(toMask);
    q.setPen(Qt::NoPen);
    // Only the alpha matters here: antialiasing leaves partial alpha along the edges, and that is
    // the coverage the gradient is laid through.
    q.setBrush(Qt::black);
    QPainterPath arm;
    arm.moveTo(-22, -26);
    arm.quadTo(20, -10, 18, 30);
    arm.lineTo(4, 30);
    arm.quadTo(8, 0, -26, -14);
    arm.closeSubpath();
    q.drawPath(arm);
    return mask;
}

} // namespace

TEST(GradientThroughMask, SamePixelsAsQtThroughTheMask)
{
    const Case cases[] = {
        {"level", 0, 2, QPoint(30, 20), false, {}},
        {"turned", 7.5, 2, QPoint(31, 17), false, {}},
        {"turned the other way", -13, 1.5, QPoint(5, 40), false, {}},
        {"translucent stop", 21, 2, QPoint(40, 30), true, {}},
        {"one to one", 0, 1, QPoint(0, 0), false, {}},
        {"clipped", 9, 2, QPoint(30, 20), false, QRect(50, 35, 60, 50)},
        {"partly off the picture", -4, 2, QPoint(100, 90), false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QSize size(130, 130);
        // Qt applies the last call first: a point is scaled, then turned, then moved to the mask's
        // centre. With scale 2 and no turn, the path's (18, 30) becomes (36, 60) and lands at
        // (101, 125), inside the 130 by 130 mask.
        const QTransform toMask = QTransform().translate(size.width() / 2.0, size.height() / 2.0).rotate(c.turn).scale(c.scale, c.scale);
        const QImage mask = maskOf(toMask, size);
        const QLinearGradient gradient = gradientOf(c);

        QImage expected = background();
        {
            // A copy is filled because the untouched mask is needed again below. SourceIn keeps
            // the gradient's colour scaled by the alpha already there.
            QImage filled = mask.copy();
            QPainter q(&filled);
            q.setCompositionMode(QPainter::CompositionMode_SourceIn);
            QBrush brush(gradient);
            // The rectangle is filled in mask pixels with no painter transform, so the brush
            // itself has to carry the gradient from shape units to the mask.
            brush.setTransform(toMask);
            q.fillRect(filled.rect(), brush);
            q.end();
            QPainter p(&expected);
            if (!c.clip.isNull())
                p.setClipRect(c.clip);
            p.drawImage(c.at, filled);
        }
        QImage laid = background();
        {
            QPainter p(&laid);
            if (!c.clip.isNull())
                p.setClipRect(c.clip);
            // A refusal ends the whole test here, so the cases after it are not run.
            ASSERT_TRUE(gradientThroughMask(p, mask, c.at, gradient, toMask));
        }
        // The comparison has no tolerance: one channel off by one in a single pixel fails the
        // case.
        EXPECT_EQ(laid, expected);
        laid.save(zq::testing::outputDir(QStringLiteral("motion")) + QStringLiteral("/gradient_through_mask_")
                  + QString::fromLatin1(c.name).replace(u' ', u'_') + QStringLiteral(".png"));
    }
}

TEST(GradientThroughMask, DeclinesWhatQtStepsOtherwise)
{
    const QTransform toMask = QTransform().translate(40, 40).scale(2, 2);
    const QImage mask = maskOf(toMask, QSize(80, 80));
    QLinearGradient reflected(QPointF(-20, -30), QPointF(25, 28));
    reflected.setColorAt(0, Qt::white);
    reflected.setColorAt(1, Qt::darkBlue);
    reflected.setSpread(QGradient::ReflectSpread);
    QImage laid = background();
    const QImage before = laid;
    QPainter p(&laid);
    EXPECT_FALSE(gradientThroughMask(p, mask, QPoint(10, 10), reflected, toMask));
    p.setOpacity(0.5);
    // Pad is put back so that the half opacity, still set on the painter, is the only thing
    // changed from an accepted kind of call.
    reflected.setSpread(QGradient::PadSpread);
    EXPECT_FALSE(gradientThroughMask(p, mask, QPoint(10, 10), reflected, toMask));
    p.end();
    // Returning false must also mean that nothing was drawn, not even part of the mask.
    EXPECT_EQ(laid, before);
}
