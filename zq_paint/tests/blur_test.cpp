// The blur against a plain convolution with the same fixed-point kernel: every byte the same, on
// sparse pictures (rows and runs of clear pixels) and on an opaque white one, where the sums are
// largest.
#include "zq_paint/blur.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The reference kernel: Gaussian weights out to three sigmas, scaled to a sum of one and stored
// with 65536 as one. Sigma 2.5 gives radius 8 and 17 weights.
std::vector<int> fixedKernel(double sigma)
{
    const int radius = std::max(1, int(std::ceil(3 * sigma)));
    std::vector<double> w(size_t(2 * radius + 1));
    double sum = 0;
    for (int i = -radius; i <= radius; ++i)
        sum += w[size_t(i + radius)] = std::exp(-(i * i) / (2 * sigma * sigma));
    std::vector<int> fixed(w.size());
    for (size_t i = 0; i < w.size(); ++i)
        fixed[i] = int(std::lround(w[i] / sum * 65536));
    return fixed;
}

// One pass along one axis. Samples outside the picture are skipped without rescaling the other
// weights, so they act as clear pixels and the edges fade.
QImage convolve(const QImage &src, const std::vector<int> &k, bool horizontal)
{
    const int radius = int(k.size() / 2);
    QImage out(src.size(), src.format());
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x) {
            quint64 sums[4] = {0, 0, 0, 0};
            for (int i = -radius; i <= radius; ++i) {
                const int sx = horizontal ? x + i : x, sy = horizontal ? y : y + i;
                if (sx < 0 || sy < 0 || sx >= src.width() || sy >= src.height())
                    continue;
                const QRgb p = src.pixel(sx, sy);
                const quint64 weight = quint64(k[size_t(i + radius)]);
                sums[0] += quint64(qAlpha(p)) * weight;
                sums[1] += quint64(qRed(p)) * weight;
                sums[2] += quint64(qGreen(p)) * weight;
                sums[3] += quint64(qBlue(p)) * weight;
            }
            // Adding half before the shift rounds to nearest: 98304, which is 1.5, becomes 2.
            auto ch = [](quint64 v) { return int(std::min<quint64>(255, (v + 32768) >> 16)); };
            const int a = ch(sums[0]);
            // Keeps the premultiplied rule that no colour exceeds its alpha.
            out.setPixel(x, y, qRgba(std::min(ch(sums[1]), a), std::min(ch(sums[2]), a), std::min(ch(sums[3]), a), a));
        }
    return out;
}

} // namespace

TEST(Blur, MatchesAPlainConvolutionByteForByte)
{
    // A fixed seed gives the same pictures on every run.
    QRandomGenerator random(11);
    struct Case {
        QSize size;
        double sigma;
        bool white;
    };
    // The kernels run from radius 2 to radius 75, the latter reaching past both sides of a
    // 30-pixel picture from any pixel.
    for (const Case &c : {Case{{37, 23}, 0.4, false}, Case{{64, 40}, 2.5, false}, Case{{90, 70}, 4, false}, Case{{20, 90}, 11, false},
                          Case{{48, 32}, 4, true}, Case{{30, 30}, 25, true}}) {
        QImage image(c.size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                if (c.white) {
                    image.setPixel(x, y, 0xFFFFFFFFu);
                    continue;
                }
                if (y % 5 < 2 || x < image.width() / 3 || random.bounded(3) == 0)
                    continue; // clear rows, a clear run on the left, scattered clear pixels
                const int a = int(random.bounded(256));
                // Colours are drawn from 0 to a, which keeps the pixel validly premultiplied.
                image.setPixel(x, y, qRgba(int(random.bounded(a + 1)), int(random.bounded(a + 1)), int(random.bounded(a + 1)), a));
            }
        const std::vector<int> k = fixedKernel(c.sigma);
        // Across first, then down, with rounding to bytes in between; the other order could round
        // differently and break the exact comparison.
        const QImage expected = convolve(convolve(image, k, true), k, false);
        QImage blurred = image;
        zq::gaussianBlur(blurred, c.sigma);
        EXPECT_EQ(blurred, expected) << c.size.width() << "x" << c.size.height() << " sigma " << c.sigma;
    }
}
