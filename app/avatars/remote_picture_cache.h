#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

namespace zq {

// The decoded pictures from outside, one cache for the process: the most recently used 96 pictures
// by source key and shown size, each decoded once through GuardedPicture. UI thread only.
class RemotePictureCache {
public:
    RemotePictureCache() = delete;

    static constexpr int kCapacity = 96;

    // The picture of `bytes` known as `key`, decoded for `shown`; none when refused.
    static std::optional<QImage> decoded(const QString &key, const QByteArray &bytes, QSize shown);
    // Already decoded: the picture; else none (nothing is decoded).
    static std::optional<QImage> cached(const QString &key, QSize shown);
    static int count();
    static void clear();
};

} // namespace zq
