#pragma once

namespace zq {

// The wing alpha of circling butterfly i at scene time t: each fades in from its own start and
// then stays coloured.
double butterfliesWingAlpha(int i, double t);

} // namespace zq
