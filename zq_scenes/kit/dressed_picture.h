#pragma once

#include <QImage>

namespace zq::kit {

struct ActorStyle;

// The sender's picture with its tint and light laid on at the picture's own resolution, as the
// actor's layer lays them on after scaling: both are linear in the picture's premultiplied pixels,
// so the two orders look the same, and a frame needs no layer for them. Kept: the tinted picture
// and the one lit at full strength once a show; the picture at a light's strength, which may
// flicker from frame to frame, is mixed from the two (in steps of 1/128, under a level).
QImage dressedPicture(const QImage &image, const ActorStyle &style, double size);

// Mixes two premultiplied pictures of one size and format, `a` + (`b` − `a`) × `k` / 128 for k in
// 0 … 128, into `out` (made or reused at their size).
void mixPictures(const QImage &a, const QImage &b, int k, QImage &out);

// `a` mixed with `b` at `k` as mixPictures does, kept in `slot` (0 … 3) until its inputs or `k`
// change, so a mix that holds still is not made anew; at 0 or 128 it is an input itself.
const QImage &keptMix(int slot, const QImage &a, const QImage &b, int k);

// Forgets the mixed pictures; kept pictures go with SceneSprites::clear().
void dropDressedPictures();

} // namespace zq::kit
