#pragma once

// The kit's pictures of a glow, for helpers that lay the same light themselves.

#include <QImage>
#include <QRgb>

namespace zq {

// Glows wider than this many device pixels are drawn enlarged from a picture this wide.
inline constexpr int kLargeGlow = 512;
// Glows of a radius below this many device pixels are pictures of their exact size and place: at the
// bright middle of a glow this small, half a pixel shows.
inline constexpr double kSmallGlow = 12;

// An opaque colour's glow at `level` of 255, side × side pixels, its radius half the side.
QImage glowSprite(QRgb colour, int side, int level);

// The size of the ladder 8, 8 · 2^(1/64), 8 · 2^(2/64), … (rounded) nearest to `side`: within about
// half a percent of it, where the light's falloff cannot show the difference.
int glowLadderSide(double side);

} // namespace zq
