#include "zq_paint/blur.h"
#include "zq_paint/blur_lanes.h"
#include "zq_paint/smooth_enlarge.h"

#include "zq_paint/canvas.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <list>
#include <vector>

namespace zq {

std::vector<int> blurKernel(double sigma)
{
    const int radius = std::max(1, int(std::ceil(3 * sigma)));
    std::vector<double> w(2 * radius + 1);
    double sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        w[i + radius] = std::exp(-(i * i) / (2 * sigma * sigma));
        sum += w[i + radius];
    }
    std::vector<int> fixed(w.size());
    for (size_t i = 0; i < w.size(); ++i)
        fixed[i] = int(std::lround(w[i] / sum * 65536));
    return fixed;
}

namespace {

// One pass of the kernel along rows or columns. Sums run per tap over whole rows, the pixels off the
// edge counting as clear, so the loops hold no bounds test and read memory in order; only the span
// of each row that holds any colour is read.
void blurPass(const QImage &src, QImage &dst, const std::vector<int> &k, bool horizontal)
{
    const int radius = int(k.size() / 2);
    const int w = src.width(), h = src.height();
    // Where each row's colour starts and ends; an empty row starts at its end.
    std::vector<std::pair<int, int>> spans(size_t(h), {w, w});
    for (int y = 0; y < h; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(src.constScanLine(y));
        int first = 0, last = w;
        while (first < w && !line[first])
            ++first;
        while (last > first && !line[last - 1])
            --last;
        spans[size_t(y)] = {first, last};
    }
    // Two channels share one 64-bit sum, each in a 32-bit lane: a channel times the kernel stays
    // below 2^24, so the lanes never carry into each other.
    const size_t n = size_t(w);
    std::vector<quint64> redBlue(n), alphaGreen(n);
    // Adds the weighted pixels line[x + shift] for x in [from, to).
    auto add = [&](const QRgb *line, int from, int to, int shift, quint64 weight) {
        for (int x = from; x < to; ++x) {
            const quint64 p = line[x + shift];
            redBlue[size_t(x)] += ((p & 0xFF) | ((p & 0xFF0000) << 16)) * weight;
            alphaGreen[size_t(x)] += (((p >> 8) & 0xFF) | ((p & 0xFF000000) << 8)) * weight;
        }
    };
    for (int y = 0; y < h; ++y) {
        std::fill(redBlue.begin(), redBlue.end(), 0u);
        std::fill(alphaGreen.begin(), alphaGreen.end(), 0u);
        for (int i = -radius; i <= radius; ++i) {
            const int row = horizontal ? y : y + i;
            if (row < 0 || row >= h)
                continue;
            const auto [first, last] = spans[size_t(row)];
            const auto *line = reinterpret_cast<const QRgb *>(src.constScanLine(row));
            const quint64 weight = quint64(k[size_t(i + radius)]);
            if (horizontal)
                add(line, std::max(0, first - i), std::min(w, last - i), i, weight);
            else
                add(line, first, last, 0, weight);
        }
        auto *out = reinterpret_cast<QRgb *>(dst.scanLine(y));
        auto ch = [](quint64 v) { return std::min<quint32>(255, quint32(((v & 0xFFFFFFFF) + 32768) >> 16)); };
        for (int x = 0; x < w; ++x) {
            const quint64 rb = redBlue[size_t(x)], ag = alphaGreen[size_t(x)];
            const quint32 aa = ch(ag >> 32);
            out[x] = qRgba(int(std::min(ch(rb >> 32), aa)), int(std::min(ch(ag), aa)), int(std::min(ch(rb), aa)), int(aa));
        }
    }
}

} // namespace

void blurInPasses(QImage &image, const std::vector<int> &kernel)
{
    QImage tmp(image.size(), image.format());
    blurPass(image, tmp, kernel, true);
    blurPass(tmp, image, kernel, false);
}

void gaussianBlur(QImage &image, double sigma)
{
    if (!(sigma > 0) || image.isNull())
        return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const std::vector<int> kernel = blurKernel(sigma);
    if (!blurInLanes(image, kernel))
        blurInPasses(image, kernel);
}

namespace {

// The picture a blur is enlarged into, kept from one blur to the next: a fresh one would cost its
// pages in every frame. Only ever grows; what it holds is written before it is read.
QImage &scratch(const QSize &size)
{
    thread_local QImage picture;
    if (picture.width() < size.width() || picture.height() < size.height()) {
        // Grown in steps, so that a blur a pixel larger than the last does not pay for a new one.
        const auto up = [](int n) { return (n + 255) / 256 * 256; };
        const QSize grown = size.expandedTo(picture.size());
        picture = QImage(up(grown.width()), up(grown.height()), QImage::Format_ARGB32_Premultiplied);
    }
    return picture;
}

// Reduced blurs kept by their id, turn and scale, the last few used.
struct KeptBlur {
    std::array<double, 11> key{};
    QImage picture;
};
std::list<KeptBlur> &keptBlurs()
{
    thread_local std::list<KeptBlur> kept;
    return kept;
}
constexpr size_t kKeptBlurs = 12;
// Larger ones are made afresh: a turn or zoom makes them anew in every frame anyway.
constexpr qint64 kMostKeptPixels = 256 * 256;

// Enlarges `picture` `factor` times, its top-left corner at device `origin`, and lays it 1:1 over
// what the painter reaches, leaving out `covered`.
void layEnlarged(QPainter &painter, const QImage &picture, double factor, const QPointF &origin, const QRect &covered)
{
    const QRectF reach(origin, QSizeF(picture.width() * factor, picture.height() * factor));
    const QRect seen = QRect(QPoint(int(std::floor(reach.left())), int(std::floor(reach.top()))),
                             QPoint(int(std::ceil(reach.right() - 0.5)) - 1, int(std::ceil(reach.bottom() - 0.5)) - 1))
                       & Canvas::reachableDeviceRect(painter);
    if (seen.isEmpty())
        return;
    // In bands of rows that stay in the processor's cache between the enlarging and the blend.
    constexpr int kBand = 32;
    QImage &band = scratch(QSize(seen.width(), kBand));
    // Columns [from, to) of `rows` rows from row y on.
    auto lay = [&](int y, int rows, int from, int to) {
        if (to <= from)
            return;
        smoothEnlarge(picture, factor, QPointF(from - origin.x(), y - origin.y()), band, QPoint(0, 0), QSize(to - from, rows));
        const QImage view(band.constBits(), to - from, rows, band.bytesPerLine(), band.format());
        Canvas::drawDeviceImage(painter, QPointF(from, y), view);
    };
    // What the caller covers next is neither enlarged nor laid: the bands break at its top and
    // bottom, and the rows beside it are laid left and right of it.
    const QRect hidden = covered & seen;
    for (int y = seen.top(); y <= seen.bottom();) {
        int rows = std::min(kBand, seen.bottom() + 1 - y);
        const bool beside = !hidden.isEmpty() && y >= hidden.top() && y <= hidden.bottom();
        if (beside)
            rows = std::min(rows, hidden.bottom() + 1 - y);
        else if (!hidden.isEmpty() && y < hidden.top())
            rows = std::min(rows, hidden.top() - y);
        if (beside) {
            lay(y, rows, seen.left(), hidden.left());
            lay(y, rows, hidden.right() + 1, seen.right() + 1);
        } else {
            lay(y, rows, seen.left(), seen.right() + 1);
        }
        y += rows;
    }
}

// The shape `draw` paints, drawn into a clear picture of `size` under `transform` and blurred by
// `sigma` of its pixels.
QImage blurredPicture(const QSize &size, const QTransform &transform, QPainter::RenderHints hints,
                      const std::function<void(QPainter &)> &draw, double sigma)
{
    QImage picture(size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        QPainter p(&picture);
        p.setRenderHints(hints | QPainter::Antialiasing);
        p.setWorldTransform(transform);
        draw(p);
    }
    gaussianBlur(picture, sigma);
    return picture;
}

} // namespace

void dropKeptBlurs()
{
    keptBlurs().clear();
}

void drawBlurred(QPainter &painter, const QRectF &bounds, double sigma, const std::function<void(QPainter &)> &draw,
                 double workingSigma, const QRect &covered, quint64 keep)
{
    const QTransform toDevice = painter.deviceTransform();
    const QPointF scale = Canvas::deviceScale(painter);
    const double deviceSigma = std::isfinite(sigma) ? std::max(0.0, sigma) * std::sqrt(scale.x() * scale.y()) : 0.0;
    if (deviceSigma < 0.05) {
        draw(painter);
        return;
    }
    // The picture covers the shape and its fading edge, but no more than the painter can reach.
    const double margin = 3 * deviceSigma + 2;
    QRectF area = toDevice.mapRect(bounds).adjusted(-margin, -margin, margin, margin);
    area &= QRectF(Canvas::reachableDeviceRect(painter)).adjusted(-margin, -margin, margin, margin);
    if (area.isEmpty() || !std::isfinite(area.width()) || !std::isfinite(area.height()))
        return;
    const double factor = std::max(1.0, deviceSigma / std::max(1.0, workingSigma));
    const double scaleNow = std::sqrt(std::abs(toDevice.determinant()));
    const bool even = std::abs(toDevice.m11() - toDevice.m22()) <= 1e-9 * scaleNow
                      && std::abs(toDevice.m12() + toDevice.m21()) <= 1e-9 * scaleNow;
    if (keep != 0 && factor > 1 && even && scaleNow > 0) {
        // Made at a ladder of scales (steps of 2^(1/64)) under the turn alone, so that the same key
        // always makes the same picture and a slow zoom keeps it; the enlarging then stretches it
        // by the rest and places it wherever the corner of the blur's reach falls.
        const double made = std::exp2(std::ceil(64 * std::log2(scaleNow) - 1e-9) / 64);
        const QTransform turn(toDevice.m11() * made / scaleNow, toDevice.m12() * made / scaleNow, toDevice.m21() * made / scaleNow,
                              toDevice.m22() * made / scaleNow, 0, 0);
        const double madeSigma = std::max(0.0, sigma) * made, madeMargin = 3 * madeSigma + 2;
        const double madeFactor = std::max(1.0, madeSigma / std::max(1.0, workingSigma));
        const QRectF reach = turn.mapRect(bounds).adjusted(-madeMargin, -madeMargin, madeMargin, madeMargin);
        const QSize small(std::max(1, int(std::ceil(reach.width() / madeFactor)) + 1),
                          std::max(1, int(std::ceil(reach.height() / madeFactor)) + 1));
        if (madeFactor > 1 && qint64(small.width()) * small.height() <= kMostKeptPixels) {
            const std::array<double, 11> key{double(keep), turn.m11(),  turn.m12(),     turn.m21(),     turn.m22(), madeSigma,
                                             madeFactor,   bounds.x(), bounds.y(),     bounds.width(), bounds.height()};
            auto &kept = keptBlurs();
            auto it = std::find_if(kept.begin(), kept.end(), [&](const KeptBlur &b) { return b.key == key; });
            if (it != kept.end()) {
                kept.splice(kept.begin(), kept, it);
            } else {
                const QTransform t = turn * QTransform::fromTranslate(-reach.x(), -reach.y())
                                     * QTransform::fromScale(1.0 / madeFactor, 1.0 / madeFactor);
                kept.push_front({key, blurredPicture(small, t, painter.renderHints(), draw, madeSigma / madeFactor)});
                while (kept.size() > kKeptBlurs)
                    kept.pop_back();
            }
            const double back = scaleNow / made;
            const QPointF origin = reach.topLeft() * back + QPointF(toDevice.dx(), toDevice.dy());
            layEnlarged(painter, kept.front().picture, madeFactor * back, origin, covered);
            return;
        }
    }
    const QRect aligned = area.toAlignedRect();
    const QSize small(std::max(1, int(std::ceil(aligned.width() / factor))),
                      std::max(1, int(std::ceil(aligned.height() / factor))));
    const QImage picture = blurredPicture(small,
                                          toDevice * QTransform::fromTranslate(-aligned.x(), -aligned.y())
                                              * QTransform::fromScale(1.0 / factor, 1.0 / factor),
                                          painter.renderHints(), draw, deviceSigma / factor);
    if (factor > 1) {
        // Enlarged by a linear interpolation of our own and laid on 1:1 at a whole pixel, which Qt
        // blends on this thread: several times faster than its smooth stretch, and sampled alike.
        // Only what the painter can reach: the picture's margin reaches well past the window.
        layEnlarged(painter, picture, factor, QPointF(aligned.topLeft()), covered);
        return;
    }
    // Stretched in bands of rows, which Qt's raster engine blends on this thread instead of
    // handing the whole picture to its thread pool; the bands sample as one draw does.
    painter.save();
    painter.resetTransform();
    painter.setWorldTransform(painter.deviceTransform().inverted());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing, false); // the picture's rim is clear
    drawImageInBands(painter, QRectF(aligned.topLeft(), QSizeF(small) * factor), picture);
    painter.restore();
}

void softFill(QPainter &painter, const QPainterPath &path, const QBrush &brush, double sigma, double workingSigma)
{
    drawBlurred(
        painter, path.boundingRect(), sigma,
        [&](QPainter &p) {
            p.setPen(Qt::NoPen);
            p.setBrush(brush);
            p.drawPath(path);
        },
        workingSigma);
}

void softStroke(QPainter &painter, const QPainterPath &path, const QPen &pen, double sigma)
{
    const double grow = pen.widthF() / 2 + (pen.joinStyle() == Qt::MiterJoin ? pen.widthF() * pen.miterLimit() : 0);
    drawBlurred(painter, path.boundingRect().adjusted(-grow, -grow, grow, grow), sigma, [&](QPainter &p) {
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    });
}

} // namespace zq

