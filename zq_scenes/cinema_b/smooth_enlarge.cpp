#include "zq_scenes/cinema_b/smooth_enlarge.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace zq::kit {
namespace {

// Where an output pixel's centre falls between two coarse pixels: the first one and the second
// one's weight in 256ths.
struct Tap {
    int at = 0;
    int weight = 0;
};

std::vector<Tap> taps(int count, int coarse, double step, double origin)
{
    std::vector<Tap> out(size_t(std::max(0, count)));
    for (int i = 0; i < count; ++i) {
        const double u = (origin + i + 0.5) / step - 0.5;
        if (coarse < 2 || u <= 0)
            out[size_t(i)] = {0, 0};
        else if (u >= coarse - 1)
            out[size_t(i)] = {coarse - 2, 256};
        else {
            const int at = int(std::floor(u));
            out[size_t(i)] = {at, int(std::lround((u - at) * 256))};
        }
    }
    return out;
}

// Mixes two rows of bytes: (a · (256 − w) + b · w) / 256, rounded; a plain loop the compiler turns
// into vector code.
void mixRows(const uchar *a, const uchar *b, uchar *out, size_t bytes, int w)
{
    const unsigned keep = unsigned(256 - w), take = unsigned(w);
    for (size_t i = 0; i < bytes; ++i)
        out[i] = uchar((a[i] * keep + b[i] * take + 128) >> 8);
}

} // namespace

void smoothEnlarge(const QImage &coarse, double step, const QPointF &origin, QImage &target, const QPoint &at, const QSize &size)
{
    const int width = size.width(), height = size.height();
    if (width <= 0 || height <= 0 || target.format() != QImage::Format_ARGB32_Premultiplied
        || !target.rect().contains(QRect(at, size)))
        return;
    const QImage source = coarse.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (source.isNull() || !(step > 0))
        return;
    const int cw = source.width(), ch = source.height();
    const std::vector<Tap> across = taps(width, cw, step, origin.x());
    const std::vector<Tap> down = taps(height, ch, step, origin.y());
    // Every coarse row enlarged across first: few rows, each as wide as the output.
    const size_t rowBytes = size_t(width) * 4;
    std::vector<uchar> wide(rowBytes * size_t(ch));
    for (int y = 0; y < ch; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(source.constScanLine(y));
        const auto *right = cw > 1 ? line + 1 : line;
        auto *out = reinterpret_cast<QRgb *>(wide.data() + rowBytes * size_t(y));
        for (int x = 0; x < width; ++x) {
            const Tap h = across[size_t(x)];
            const QRgb p = line[h.at], q = right[h.at];
            const unsigned keep = unsigned(256 - h.weight), take = unsigned(h.weight);
            auto mix = [&](int shift) { return ((((p >> shift) & 0xFF) * keep + ((q >> shift) & 0xFF) * take + 128) >> 8) << shift; };
            out[x] = mix(0) | mix(8) | mix(16) | mix(24);
        }
    }
    // Then every output row between two of those.
    for (int y = 0; y < height; ++y) {
        const Tap v = down[size_t(y)];
        const uchar *a = wide.data() + rowBytes * size_t(v.at);
        const uchar *b = wide.data() + rowBytes * size_t(std::min(ch - 1, v.at + 1));
        uchar *out = target.scanLine(at.y() + y) + size_t(at.x()) * 4;
        if (v.weight == 0)
            std::memcpy(out, a, rowBytes);
        else if (v.weight == 256)
            std::memcpy(out, b, rowBytes);
        else
            mixRows(a, b, out, rowBytes, v.weight);
    }
}

} // namespace zq::kit
