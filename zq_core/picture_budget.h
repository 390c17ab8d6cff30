#pragma once

#include <QByteArray>
#include <QSize>

namespace zq {

// What decoding a picture costs in memory, read from its header before any pixel is decoded, and
// the most any one picture may cost. JPEG decodes straight down to a smaller size; PNG and WebP
// decode whole first, a 16-bit PNG at eight bytes a pixel, so a small file can state a huge cost.
class PictureBudget {
public:
    PictureBudget() = delete;

    static constexpr qint64 decodedBytes = 64 * 1024 * 1024;

    // Bytes the decoder holds to give a picture of `format` ("png", "jpeg", "webp"…) whose
    // header states `stated`, asked for at `target` (empty: as stored).
    static qint64 decodeCost(const QByteArray &bytes, const QByteArray &format, QSize stated, QSize target = {});
    static bool fits(const QByteArray &bytes, const QByteArray &format, QSize stated, QSize target = {})
    {
        return decodeCost(bytes, format, stated, target) <= decodedBytes;
    }
};

} // namespace zq
