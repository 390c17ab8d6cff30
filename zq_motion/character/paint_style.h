#pragma once

#include <algorithm>
#include <cmath>

namespace zq {

// The three drawing styles of the characters: the same shapes, finished differently.
enum class PaintStyle {
    plain,    // soft shading and a fine outline
    speckled, // gentler shading, a strong outline and ink specks
    stitched, // the plain finish with stitches, a dashed seam and, on animals, bead eyes
};

inline constexpr PaintStyle kPaintStyles[] = {PaintStyle::plain, PaintStyle::speckled, PaintStyle::stitched};

// The style a stored number names: truncated toward zero and clamped to the three; anything that is
// not a finite number is plain. For numbers from outside (a profile, a command line).
inline PaintStyle paintStyleOf(double number)
{
    // Clamp while still a double: converting a value outside int's range is undefined.
    return std::isfinite(number) ? PaintStyle(int(std::trunc(std::clamp(number, 0.0, 2.0)))) : PaintStyle::plain;
}

} // namespace zq
