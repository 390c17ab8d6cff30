#pragma once

// A row of a premultiplied picture added onto a row of pixels as Qt's CompositionMode_Plus adds it,
// on the drawing thread: Qt hands a large blend with Plus to its thread pool.

#include <QtGlobal>

namespace zq {

// dst + src · level / 255 for each byte, the product rounded as Qt rounds it and the sum stopping at
// 255: Qt's Plus of `length` pixels of `src` at `level` (255: as they are).
void addRow(uint *dst, const uint *src, int length, uint level = 255);

} // namespace zq
