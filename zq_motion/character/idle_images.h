#pragma once

#include "zq_motion/character/look.h"

#include <QImage>
#include <QRect>
#include <QSizeF>
#include <QString>

namespace zq {

// Still frames of resting characters (rig time 0, eyes open or closed, peeking or not) at one size
// and pixel ratio, shared by every view of the process: the 40 most recently used, the least
// recently used evicted first. UI thread only.
class IdleImages {
public:
    IdleImages() = delete;

    static constexpr int kCapacity = 40;

    // The still frame of `look` fitted into `size` as CharacterRenderer::draw fits it, in an image of
    // ceil(width × pixelRatio) × ceil(height × pixelRatio) pixels (device pixel ratio set). Draw it
    // during the paint that asked for it and keep no reference. A size or pixel ratio that draws
    // nothing (empty, not finite, too large to allocate) gives a null image and is not cached.
    static QImage of(const CharacterLook &look, const QSizeF &size, bool eyesClosed, bool peeking, double pixelRatio);

    // The same image with the part of it that is not transparent (in its pixels), so that a view
    // copies only that.
    struct Still {
        QImage image;
        QRect used;
    };
    static Still still(const CharacterLook &look, const QSizeF &size, bool eyesClosed, bool peeking, double pixelRatio);

    static int count();
    // True when the still frame of these arguments is in the cache (asking does not draw it).
    static bool contains(const CharacterLook &look, const QSizeF &size, bool eyesClosed, bool peeking, double pixelRatio);
    static void clear();

private:
    // The cache key: equal arguments give equal keys; a difference in identifier, style, any trait,
    // the whole-number size, the pixel ratio or a flag gives another key.
    static QString _key(const CharacterLook &look, const QSizeF &size, bool eyesClosed, bool peeking, double pixelRatio);
};

} // namespace zq
