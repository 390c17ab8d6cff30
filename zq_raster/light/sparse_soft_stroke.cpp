#include "zq_raster/raster.h"

#include "zq_paint/blur.h"
#include "zq_paint/canvas.h"
#include "zq_paint/smooth_enlarge.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <vector>

namespace zq::kit {
namespace {

// The blur softStroke works out at reduced resolution: this many of the reduced picture's pixels.
constexpr double kWorkingSigma = 2.5;
// Rows enlarged and laid at a time, as softStroke lays them: they stay in the processor's cache.
constexpr int kBand = 32;
// Clear columns (device pixels) a band's stretches must leave between them to be laid apart: a
// narrower gap costs more in one more call than in its pixels.
constexpr int kLeastGap = 48;

// The band the enlarged rows are written into, kept from frame to frame: fresh memory costs pages.
QImage &bandPicture(int width)
{
    thread_local QImage band;
    if (band.width() < width || band.height() < kBand)
        band = QImage((std::max(width, band.width()) + 255) / 256 * 256, kBand, QImage::Format_ARGB32_Premultiplied);
    return band;
}

// Device columns [from, to) of one band that hold colour, given which coarse columns hold any in
// the coarse rows the band reads.
struct Stretch {
    int from = 0, to = 0;
};

void layStretches(QPainter &painter, const QImage &coarse, double factor, const QPointF &origin)
{
    const QRectF reach(origin, QSizeF(coarse.width() * factor, coarse.height() * factor));
    const QRect seen = QRect(QPoint(int(std::floor(reach.left())), int(std::floor(reach.top()))),
                             QPoint(int(std::ceil(reach.right() - 0.5)) - 1, int(std::ceil(reach.bottom() - 0.5)) - 1))
                       & Canvas::reachableDeviceRect(painter);
    if (seen.isEmpty())
        return;
    const int cw = coarse.width(), ch = coarse.height();
    // Each coarse row's first and last coloured column; an empty row starts at its end.
    std::vector<std::pair<int, int>> spans(size_t(ch), {cw, cw});
    for (int y = 0; y < ch; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(coarse.constScanLine(y));
        int first = 0, last = cw;
        while (first < cw && !line[first])
            ++first;
        while (last > first && !line[last - 1])
            --last;
        spans[size_t(y)] = {first, last};
    }
    std::vector<char> used(static_cast<size_t>(cw));
    QImage &band = bandPicture(seen.width());
    const auto lay = [&](int y, int rows, int from, int to) {
        from = std::max(from, seen.left());
        to = std::min(to, seen.right() + 1);
        if (to <= from)
            return;
        smoothEnlarge(coarse, factor, QPointF(from - origin.x(), y - origin.y()), band, QPoint(0, 0), QSize(to - from, rows));
        const QImage view(band.constBits(), to - from, rows, band.bytesPerLine(), band.format());
        Canvas::drawDeviceImage(painter, QPointF(from, y), view);
    };
    // The coarse pixel a device coordinate falls on, as the enlarging samples it (between centres).
    const auto coarseAt = [&](double device) { return int(std::floor((device + 0.5) / factor - 0.5)); };
    for (int y = seen.top(); y <= seen.bottom(); y += kBand) {
        const int rows = std::min(kBand, seen.bottom() + 1 - y);
        // Coarse rows the band reads, a row more each way for safety.
        const int r0 = std::max(0, coarseAt(y - origin.y()) - 1), r1 = std::min(ch - 1, coarseAt(y + rows - 1 - origin.y()) + 2);
        std::fill(used.begin(), used.end(), 0);
        bool any = false;
        for (int r = r0; r <= r1; ++r) {
            const auto *line = reinterpret_cast<const QRgb *>(coarse.constScanLine(r));
            for (int x = spans[size_t(r)].first; x < spans[size_t(r)].second; ++x)
                if (line[x]) {
                    used[size_t(x)] = 1;
                    any = true;
                }
        }
        if (!any)
            continue;
        // Runs of coloured coarse columns, each grown by two coarse pixels and a device pixel either
        // way: the enlarging reads a pixel's neighbour, nothing further.
        std::vector<Stretch> stretches;
        for (int x = 0; x < cw;) {
            if (!used[size_t(x)]) {
                ++x;
                continue;
            }
            int end = x;
            while (end < cw && used[size_t(end)])
                ++end;
            const int from = int(std::floor(origin.x() + (x - 2) * factor)) - 1;
            const int to = int(std::ceil(origin.x() + (end + 2) * factor)) + 1;
            if (!stretches.empty() && from - stretches.back().to < kLeastGap)
                stretches.back().to = to;
            else
                stretches.push_back({from, to});
            x = end;
        }
        for (const Stretch &s : stretches)
            lay(y, rows, s.from, s.to);
    }
}

} // namespace

bool sparseSoftStroke(QPainter &painter, const QPainterPath &path, const QPen &pen, double sigma)
{
    const QTransform toDevice = painter.deviceTransform();
    const QPointF scale = Canvas::deviceScale(painter);
    const double deviceSigma = std::isfinite(sigma) ? std::max(0.0, sigma) * std::sqrt(scale.x() * scale.y()) : 0.0;
    const double factor = std::max(1.0, deviceSigma / kWorkingSigma);
    if (literalDrawing() || !(factor > 1))
        return false;
    // The picture softStroke makes: the same bounds, margin, size and blur.
    const double grow = pen.widthF() / 2 + (pen.joinStyle() == Qt::MiterJoin ? pen.widthF() * pen.miterLimit() : 0);
    const QRectF bounds = path.boundingRect().adjusted(-grow, -grow, grow, grow);
    const double margin = 3 * deviceSigma + 2;
    QRectF area = toDevice.mapRect(bounds).adjusted(-margin, -margin, margin, margin);
    area &= QRectF(Canvas::reachableDeviceRect(painter)).adjusted(-margin, -margin, margin, margin);
    if (area.isEmpty() || !std::isfinite(area.width()) || !std::isfinite(area.height()))
        return true;
    const QRect aligned = area.toAlignedRect();
    const QSize small(std::max(1, int(std::ceil(aligned.width() / factor))), std::max(1, int(std::ceil(aligned.height() / factor))));
    QImage coarse(small, QImage::Format_ARGB32_Premultiplied);
    coarse.fill(Qt::transparent);
    {
        QPainter p(&coarse);
        p.setRenderHints(painter.renderHints() | QPainter::Antialiasing);
        p.setWorldTransform(toDevice * QTransform::fromTranslate(-aligned.x(), -aligned.y())
                            * QTransform::fromScale(1.0 / factor, 1.0 / factor));
        // Into the clear picture Source lays what SourceOver would (one path, each pixel covered
        // once), and Qt blends it on this thread instead of its pool.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
    gaussianBlur(coarse, deviceSigma / factor);
    layStretches(painter, coarse, factor, QPointF(aligned.topLeft()));
    return true;
}

} // namespace zq::kit
