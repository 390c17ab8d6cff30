#pragma once

// Comparing what the scenes draw with their kept pictures and reduced-resolution paths against the
// literal drawing of the same frame.

#include "zq_scenes/kit/scene_sprites.h"
#include "zq_raster/raster.h"

#include <QImage>
#include <QString>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <utility>

namespace zq::testing {

// How far one picture lies from another of the same size: the mean difference a channel (levels of
// 255, alpha included) and the share of pixels with some channel more than 8 levels off.
struct Closeness {
    double mean = 0;
    double farShare = 0;

    // What a shortcut may change: a mean of at most 1 level and at most 0.5 % of the pixels far off.
    bool close() const { return mean <= 1 && farShare <= 0.005; }
    QString text() const { return QStringLiteral("mean %1 levels, %2 % far off").arg(mean, 0, 'f', 3).arg(100 * farShare, 0, 'f', 3); }
};

inline Closeness closeness(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.isNull())
        return {255, 1};
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    double sum = 0;
    qint64 far = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            const int d[4] = {std::abs(qRed(p[col]) - qRed(q[col])), std::abs(qGreen(p[col]) - qGreen(q[col])),
                              std::abs(qBlue(p[col]) - qBlue(q[col])), std::abs(qAlpha(p[col]) - qAlpha(q[col]))};
            sum += d[0] + d[1] + d[2] + d[3];
            if (std::max({d[0], d[1], d[2], d[3]}) > 8)
                ++far;
        }
    }
    const double pixels = double(x.width()) * x.height();
    return {sum / (4 * pixels), double(far) / pixels};
}

// Draws once literally and once with every shortcut from a cold cache; hands back both, literal first.
inline std::pair<QImage, QImage> literalAndKept(const std::function<QImage()> &draw)
{
    setLiteralDrawing(true);
    const QImage literal = draw();
    setLiteralDrawing(false);
    SceneSprites::clear();
    const QImage kept = draw();
    return {literal, kept};
}

// Where two pictures differ by more than 8 levels, in red over a dimmed copy of the first: for
// looking at when a comparison fails.
inline QImage farOff(const QImage &a, const QImage &b)
{
    QImage out = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    for (int row = 0; row < out.height(); ++row) {
        auto *p = reinterpret_cast<QRgb *>(out.scanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < out.width(); ++col) {
            const int d = std::max({std::abs(qRed(p[col]) - qRed(q[col])), std::abs(qGreen(p[col]) - qGreen(q[col])),
                                    std::abs(qBlue(p[col]) - qBlue(q[col])), std::abs(qAlpha(p[col]) - qAlpha(q[col]))});
            p[col] = d > 8 ? qRgb(255, 0, 0) : qRgb(qRed(p[col]) / 3, qGreen(p[col]) / 3, qBlue(p[col]) / 3);
        }
    }
    return out;
}

// The largest difference of any channel (alpha included) between two pictures of the same size.
inline int largestDifference(const QImage &a, const QImage &b)
{
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q)),
                             std::abs(qAlpha(p) - qAlpha(q))});
        }
    return most;
}

// A picture whose every pixel differs from its neighbours a little, so that a blend laid at the
// wrong place or with the wrong rounding shows.
// How many pixels differ at all.
inline int differingPixels(const QImage &a, const QImage &b)
{
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            count += a.pixel(x, y) != b.pixel(x, y);
    return count;
}

inline QImage gradedBackdrop(const QSize &size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(30 + x / 2, 40 + y / 2, 90));
    return image;
}

} // namespace zq::testing
