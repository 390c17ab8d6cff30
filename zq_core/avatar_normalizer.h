#pragma once

#include "zq_core/avatar_result.h"
#include "zq_core/avatar_spec.h"

#include <QByteArray>
#include <QImage>
#include <QRect>

#include <optional>

namespace zq {

// Turns any picked picture into the one form every view animates: a square PNG of the size the rules set
// on a transparent background, the character cut out of a plain background, cropped, scaled to a
// fixed height, centred and standing on the baseline, under the byte limit. Self-contained (no
// files, no network) and thread-agnostic, so it runs on the background worker.
class AvatarNormalizer {
public:
    static constexpr qint64 minFileBytes = 64;
    static constexpr qint64 maxFileBytes = 20 * 1024 * 1024;
    static constexpr qint64 maxPixels = 50'000'000;
    static constexpr int minSide = 256;
    static constexpr int workingSide = 1600;
    static constexpr int reducedColours = 192;

    explicit AvatarNormalizer(AvatarSpec spec);

    AvatarResult normalize(const QByteArray &bytes) const;
    // What the background worker runs: fresh rules from their text, then normalize.
    static AvatarResult normalizeText(const QString &specText, const QByteArray &bytes);

    // The steps, open to tests and tools. Pictures are non-premultiplied RGBA8888.
    static void removePlainBackground(QImage &picture);
    static std::optional<QRect> opaqueBounds(const QImage &picture);
    // PNG at a zlib level, 0 (none) to 9 (smallest).
    static QByteArray encodePng(const QImage &picture, int level);
    // The picture reduced to `reducedColours` learnt colours, alpha kept, without dithering.
    static QImage reduced(const QImage &picture);
    // The decoded picture, upright, at most `workingSide` on its longer side, or the problem.
    static std::optional<QImage> decode(const QByteArray &bytes, AvatarProblem *problem);

    const AvatarSpec &spec() const { return _spec; }

private:
    AvatarSpec _spec;
};

} // namespace zq
