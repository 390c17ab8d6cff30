#pragma once

namespace zq {

// Whether the processor runs the wide routines (AVX2, and FMA where `withFma`): every routine that
// has a wide and a narrow path asks here and nowhere else, so a test can send all of them down the
// narrow one. False under a NarrowLanes, or when ZQ_NARROW_LANES is set for the whole program
// (the tests run a second time so).
bool wideLanes(bool withFma = false);

// While one lives, wideLanes answers false on every thread.
class NarrowLanes {
public:
    NarrowLanes();
    ~NarrowLanes();
    NarrowLanes(const NarrowLanes &) = delete;
    NarrowLanes &operator=(const NarrowLanes &) = delete;
};

} // namespace zq
