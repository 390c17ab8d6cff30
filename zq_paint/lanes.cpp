/*
 * Decides whether the wide AVX2 routines may run, from the processor's features, an environment
 * variable and a process-wide count of living NarrowLanes.
 */
#include "zq_paint/lanes.h"

#include <atomic>
#include <cstdlib>

namespace zq {

namespace {

struct Features {
    bool avx2 = false;
    bool fma = false;
};

Features detected()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    return {__builtin_cpu_supports("avx2") != 0, __builtin_cpu_supports("fma") != 0};
#else
    return {};
#endif
}

// A count rather than a flag, so that nested or overlapping NarrowLanes keep the answer false
// until the last one ends.
std::atomic<int> narrowed{0};

} // namespace

bool wideLanes(bool withFma)
{
    // Both statics are settled on the first call; changing the variable later has no effect.
    static const Features features = detected();
    static const bool narrowProgram = std::getenv("ZQ_NARROW_LANES") != nullptr;
    if (narrowProgram || narrowed.load(std::memory_order_relaxed) > 0)
        return false;
    return features.avx2 && (!withFma || features.fma);
}

NarrowLanes::NarrowLanes() { narrowed.fetch_add(1, std::memory_order_relaxed); }

NarrowLanes::~NarrowLanes() { narrowed.fetch_sub(1, std::memory_order_relaxed); }

} // namespace zq
