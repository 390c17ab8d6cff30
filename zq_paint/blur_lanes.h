#pragma once

// The Gaussian blur's parts, apart for the tests: its kernel, the plain passes and the same sums
// four pixels at a time.

#include <QImage>

#include <vector>

namespace zq {

// Weights in 65536ths, summing to about one, three sigmas either side.
std::vector<int> blurKernel(double sigma);

// The kernel along the rows, then the columns, of a premultiplied picture.
void blurInPasses(QImage &image, const std::vector<int> &kernel);

// blurInPasses to the bit, four pixels at a time, where the processor has AVX2 and the weights fit
// 16-bit lanes: whole numbers add up alike in any order. False, with nothing done, elsewhere.
bool blurInLanes(QImage &image, const std::vector<int> &kernel);

} // namespace zq
