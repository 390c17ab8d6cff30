#pragma once

// What a widget drew in its window, to compare with a reference picture (picture_difference.h).

#include "zq_testing/picture_difference.h"

#include <QBackingStore>
#include <QImage>
#include <QWidget>

namespace zq::testing {

// What the window's backing store holds, in device pixels (the widget at its offset in it).
inline QImage backingStoreImage(QWidget &window)
{
    QPaintDevice *device = window.backingStore() ? window.backingStore()->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image)
        return {};
    return static_cast<QImage *>(device)->copy();
}

} // namespace zq::testing
