#pragma once

// What the movie scene's own test reads; the scene itself registers from movie.cpp.

namespace zq {

// The number the film leader shows at scene time t (3, 2 or 1), or 0 while no leader is on the
// screen (before the curtains are well open, once the film starts, and under reduced motion).
int movieCountdown(double t, bool reduceMotion);

} // namespace zq
