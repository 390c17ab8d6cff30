#pragma once

// Comparing what a widget drew in its window with a reference picture, pixel by pixel.

#include <QBackingStore>
#include <QImage>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

namespace zq::testing {

// How many pixels of `a` and `b` differ by more than `tolerance` levels in some colour channel;
// pictures of different sizes differ everywhere.
inline int farPixels(const QImage &a, const QImage &b, int tolerance)
{
    if (a.size() != b.size())
        return a.width() * a.height() + 1;
    const QImage x = a.convertToFormat(QImage::Format_ARGB32), y = b.convertToFormat(QImage::Format_ARGB32);
    int far = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            far += std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))})
                > tolerance;
        }
    return far;
}

// What the window's backing store holds, in device pixels (the widget at its offset in it).
inline QImage backingStoreImage(QWidget &window)
{
    QPaintDevice *device = window.backingStore() ? window.backingStore()->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image)
        return {};
    return static_cast<QImage *>(device)->copy();
}

} // namespace zq::testing
