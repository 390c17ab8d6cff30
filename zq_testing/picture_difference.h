#pragma once

// How far one picture lies from another: the one comparison every drawing test uses, whether it
// holds a shortcut to Qt's own drawing, a window's pixels to a reference or two frames to each other.

#include <QImage>
#include <QRect>
#include <QString>

#include <algorithm>
#include <cstdlib>

namespace zq::testing {

// What counts as a difference.
struct Compared {
    int far = 8;            // a pixel is far off when some channel differs by more than this
    bool alpha = true;      // alpha is a channel like the colours (off: the colours only)
    bool straight = false;  // compare colours unpremultiplied, as a window shows them
};

// Two pictures of one size, side by side. Pictures of different sizes differ everywhere.
struct PictureDifference {
    double mean = 0;        // the mean difference a channel, in levels of 255
    double farShare = 0;    // the share of pixels that are far off
    qint64 far = 0;         // how many pixels are far off
    qint64 differing = 0;   // how many pixels differ at all
    int largest = 0;        // the largest difference of any channel
    QRect box;              // the bounding box of the pixels that differ at all

    // What a shortcut may change: a mean of at most 1 level and at most 0.5 % of the pixels far off.
    bool close() const { return mean <= 1 && farShare <= 0.005; }
    QString text() const { return QStringLiteral("mean %1 levels, %2 % far off").arg(mean, 0, 'f', 3).arg(100 * farShare, 0, 'f', 3); }
};

inline PictureDifference pictureDifference(const QImage &a, const QImage &b, Compared how = {})
{
    if (a.size() != b.size() || a.isNull()) {
        const qint64 all = qint64(a.width()) * a.height() + 1;
        return {255, 1, all, all, 255, QRect(QPoint(), a.size().expandedTo(b.size()))};
    }
    const QImage::Format format = how.straight ? QImage::Format_ARGB32 : QImage::Format_ARGB32_Premultiplied;
    const QImage x = a.convertToFormat(format), y = b.convertToFormat(format);
    PictureDifference d;
    qint64 sum = 0;
    int left = x.width(), right = -1, top = x.height(), bottom = -1;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            if (p[col] == q[col])
                continue;
            const int r = std::abs(qRed(p[col]) - qRed(q[col])), g = std::abs(qGreen(p[col]) - qGreen(q[col]));
            const int bl = std::abs(qBlue(p[col]) - qBlue(q[col])), al = how.alpha ? std::abs(qAlpha(p[col]) - qAlpha(q[col])) : 0;
            const int most = std::max({r, g, bl, al});
            sum += r + g + bl + al;
            d.far += most > how.far;
            d.largest = std::max(d.largest, most);
            ++d.differing;
            left = std::min(left, col);
            right = std::max(right, col);
            top = std::min(top, row);
            bottom = std::max(bottom, row);
        }
    }
    const double pixels = double(x.width()) * x.height();
    d.mean = double(sum) / ((how.alpha ? 4 : 3) * pixels);
    d.farShare = double(d.far) / pixels;
    if (right >= 0)
        d.box = QRect(QPoint(left, top), QPoint(right, bottom));
    return d;
}

// The names the drawing tests read best with.
using Closeness = PictureDifference;
inline Closeness closeness(const QImage &a, const QImage &b)
{
    return pictureDifference(a, b);
}

// The largest difference of any channel (alpha included).
inline int largestDifference(const QImage &a, const QImage &b)
{
    return pictureDifference(a, b).largest;
}

// How many pixels differ at all.
inline int differingPixels(const QImage &a, const QImage &b)
{
    return int(pictureDifference(a, b).differing);
}

// How many pixels are more than `tolerance` levels off in some colour, unpremultiplied.
inline int farPixels(const QImage &a, const QImage &b, int tolerance)
{
    return int(pictureDifference(a, b, {.far = tolerance, .alpha = false, .straight = true}).far);
}

// Where two pictures differ by more than `far` levels, in red over a dimmed copy of the first: for
// looking at when a comparison fails.
inline QImage farOff(const QImage &a, const QImage &b, int far = 8)
{
    QImage out = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    for (int row = 0; row < out.height(); ++row) {
        auto *p = reinterpret_cast<QRgb *>(out.scanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < out.width(); ++col) {
            const int d = std::max({std::abs(qRed(p[col]) - qRed(q[col])), std::abs(qGreen(p[col]) - qGreen(q[col])),
                                    std::abs(qBlue(p[col]) - qBlue(q[col])), std::abs(qAlpha(p[col]) - qAlpha(q[col]))});
            p[col] = d > far ? qRgb(255, 0, 0) : qRgb(qRed(p[col]) / 3, qGreen(p[col]) / 3, qBlue(p[col]) / 3);
        }
    }
    return out;
}

// Writes both pictures and the map of where they lie apart (`stem`-expected, -actual, -far .png),
// to look at when a comparison fails.
inline void saveApart(const QString &stem, const QImage &expected, const QImage &actual)
{
    expected.save(stem + QStringLiteral("-expected.png"));
    actual.save(stem + QStringLiteral("-actual.png"));
    if (expected.size() == actual.size())
        farOff(expected, actual).save(stem + QStringLiteral("-far.png"));
}

// A picture whose every pixel differs from its neighbours a little, so that a blend laid at the
// wrong place or with the wrong rounding shows.
inline QImage gradedBackdrop(const QSize &size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(30 + x / 2, 40 + y / 2, 90));
    return image;
}

} // namespace zq::testing
