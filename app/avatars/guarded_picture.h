#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

namespace zq {

// The one way a picture from outside (a profile's web address, the relay's avatar bytes) becomes an
// image: its size is read from the header first, anything larger than 4096 × 4096 or unreadable is
// refused, as is one whose decoding would cost more than the picture budget (a PNG or WebP decodes
// whole, a 16-bit PNG at eight bytes a pixel), and the rest is decoded straight down to the size
// shown, so a small file never becomes a huge image in memory.
class GuardedPicture {
public:
    GuardedPicture() = delete;

    static constexpr int kMaxSide = 4096;

    // `shown`: the pixels the picture fills at most (aspect kept, never enlarged); empty: as stored.
    static std::optional<QImage> decode(const QByteArray &bytes, QSize shown = {});
    // The width and height the header states, or none when it is unreadable.
    static std::optional<QSize> statedSize(const QByteArray &bytes);
};

} // namespace zq
