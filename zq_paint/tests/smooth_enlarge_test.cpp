// The enlarging against the bilinear formula it stands for, worked out per channel in floating
// point: the vector path and its scalar tail must agree with it at every byte, at odd widths, at
// offsets into the picture and into the target.
#include "zq_paint/smooth_enlarge.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

QImage randomPremultiplied(int w, int h, quint32 seed)
{
    QRandomGenerator random(seed);
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int a = int(random.bounded(256));
            image.setPixel(x, y, qRgba(int(random.bounded(a + 1)), int(random.bounded(a + 1)), int(random.bounded(a + 1)), a));
        }
    return image;
}

// Where an output pixel's centre falls in the coarse picture, clamped to its outer centres.
double coarseAt(int i, double origin, double step, int count)
{
    return std::clamp((origin + i + 0.5) / step - 0.5, 0.0, double(count - 1));
}

} // namespace

TEST(SmoothEnlarge, AgreesWithTheBilinearFormulaAtEveryByte)
{
    struct Case {
        QSize coarse;
        double step;
        QPointF origin;
        QPoint at;
        QSize size;
    };
    const Case cases[] = {
        {{7, 5}, 3.0, {0, 0}, {0, 0}, {21, 15}},        // whole, a width that leaves a scalar tail
        {{12, 9}, 5.5, {13, 7.5}, {3, 2}, {37, 29}},     // from inside the picture into an offset
        {{4, 4}, 1.75, {0, 0}, {1, 1}, {9, 9}},          // a small step, as a narrow blur has
        {{20, 3}, 17.5, {-20, -10}, {0, 0}, {310, 60}},  // reaching past the outer centres
        {{60, 6}, 0.6, {0, 0}, {0, 0}, {33, 3}},          // taps further apart than a step of eight spans
        {{41, 4}, 1.0, {0.5, 0}, {2, 0}, {40, 4}},        // taps up to the row's last texels
    };
    for (const Case &c : cases) {
        const QImage coarse = randomPremultiplied(c.coarse.width(), c.coarse.height(), quint32(c.coarse.width() * 31 + c.size.width()));
        QImage target(c.at.x() + c.size.width() + 2, c.at.y() + c.size.height() + 2, QImage::Format_ARGB32_Premultiplied);
        target.fill(qRgba(1, 2, 3, 4));
        zq::smoothEnlarge(coarse, c.step, c.origin, target, c.at, c.size);
        int worst = 0;
        for (int y = 0; y < target.height(); ++y)
            for (int x = 0; x < target.width(); ++x) {
                const QRgb got = target.pixel(x, y);
                const int i = x - c.at.x(), j = y - c.at.y();
                if (i < 0 || j < 0 || i >= c.size.width() || j >= c.size.height()) {
                    ASSERT_EQ(got, qRgba(1, 2, 3, 4)) << "written outside at " << x << "," << y;
                    continue;
                }
                const double u = coarseAt(i, c.origin.x(), c.step, coarse.width());
                const double v = coarseAt(j, c.origin.y(), c.step, coarse.height());
                const int u0 = std::min(int(u), coarse.width() - 2), v0 = std::min(int(v), coarse.height() - 2);
                for (int shift : {0, 8, 16, 24}) {
                    auto channel = [&](int px, int py) { return double((coarse.pixel(px, py) >> shift) & 0xFF); };
                    const double fu = u - u0, fv = v - v0;
                    const double top = channel(u0, v0) * (1 - fu) + channel(u0 + 1, v0) * fu;
                    const double bottom = channel(u0, v0 + 1) * (1 - fu) + channel(u0 + 1, v0 + 1) * fu;
                    const double expected = top * (1 - fv) + bottom * fv;
                    worst = std::max(worst, int(std::abs(double((got >> shift) & 0xFF) - expected) + 0.5));
                }
            }
        // Weights in 256ths and two roundings: a level at most.
        EXPECT_LE(worst, 1) << c.coarse.width() << "x" << c.coarse.height() << " step " << c.step;
    }
}
