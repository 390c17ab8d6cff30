#pragma once

#include <QImage>

namespace zq::kit {

// gaussianBlur to the bit, four pixels at a time where the processor has AVX2: the same kernel in
// whole numbers and the same sums, which whole numbers add up alike in any order. Falls back to
// gaussianBlur elsewhere, and for a kernel too narrow for 16-bit weights.
void laneBlur(QImage &image, double sigma);

} // namespace zq::kit
