#include "zq_paint/blur_lanes.h"
#include "zq_paint/lanes.h"

#include <gtest/gtest.h>

#include <QImage>

#include <random>

using namespace zq;

namespace {

// Premultiplied pixels of every strength, with clear stretches and a bright opaque block: sums
// that round both ways, stop at white and meet the alpha clamp.
QImage speckled(QSize size, unsigned seed)
{
    std::mt19937 random(seed);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int a = (x / 5 + y / 3) % 4 == 0 ? 0 : int(random() % 256);
            line[x] = qRgba(int(random() % (a + 1)), int(random() % (a + 1)), int(random() % (a + 1)), a);
            if (x < size.width() / 3 && y < size.height() / 3)
                line[x] = qRgba(255, 250, 255, 255);
        }
    }
    return image;
}

} // namespace

// The four-lane blur gives the plain passes' pixels exactly, on pictures narrower than a step of
// four, rows that end part way through one, and kernels of an odd and an even number of pairs.
TEST(BlurInLanes, IsThePlainBlurToTheBit)
{
    const QSize sizes[] = {{1, 1}, {3, 5}, {17, 9}, {88, 78}, {130, 7}, {6, 40}};
    if (!wideLanes())
        GTEST_SKIP() << "no AVX2 here";
    unsigned seed = 1, laid = 0;
    for (const QSize size : sizes) {
        for (const double sigma : {0.7, 1.3, 2.5, 4.0}) {
            const QImage picture = speckled(size, seed++);
            QImage ours = picture, theirs = picture;
            const std::vector<int> kernel = blurKernel(sigma);
            if (!blurInLanes(ours, kernel))
                continue; // a kernel too narrow for 16-bit weights
            ++laid;
            blurInPasses(theirs, kernel);
            EXPECT_EQ(ours, theirs) << size.width() << "x" << size.height() << ", sigma " << sigma;
        }
    }
    EXPECT_EQ(laid, 18u) << "every kernel but the narrowest goes through the lanes";
}
