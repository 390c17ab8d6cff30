/*
 * Keeps decoded pictures in a hash shared by the process, with a counter as its clock. A lookup
 * stamps the entry it finds with a new tick; a miss in decoded() runs the decoder, drops the entry
 * with the lowest tick when the hash is full, then inserts. Refused bytes leave the hash as it
 * was.
 */
#include "app/avatars/remote_picture_cache.h"

#include "app/avatars/guarded_picture.h"

#include <QHash>
#include <QStringList>

namespace zq {

namespace {

struct Entry {
    QImage image;
    quint64 used = 0;
};

struct Store {
    QHash<QString, Entry> entries;
    quint64 clock = 0;
};

Store &store()
{
    static Store instance;
    return instance;
}

QString slot(const QString &key, QSize shown)
{
    // Picture "a" shown at 40 × 30 is stored as "a@40x30", so another size is decoded and kept
    // separately.
    return key + u'@' + QString::number(shown.width()) + u'x' + QString::number(shown.height());
}

} // namespace

std::optional<QImage> RemotePictureCache::cached(const QString &key, QSize shown)
{
    Store &s = store();
    auto found = s.entries.find(slot(key, shown));
    if (found == s.entries.end())
        return std::nullopt;
    found->used = ++s.clock;
    return found->image;
}

std::optional<QImage> RemotePictureCache::decoded(const QString &key, const QByteArray &bytes, QSize shown)
{
    if (std::optional<QImage> hit = cached(key, shown))
        return hit;
    std::optional<QImage> image = GuardedPicture::decode(bytes, shown);
    if (!image)
        return std::nullopt;
    Store &s = store();
    // Room is made before the insert, so the count never passes the capacity.
    if (s.entries.size() >= kCapacity) {
        auto oldest = s.entries.begin();
        for (auto it = s.entries.begin(); it != s.entries.end(); ++it)
            if (it->used < oldest->used)
                oldest = it;
        s.entries.erase(oldest);
    }
    s.entries.insert(slot(key, shown), Entry{*image, ++s.clock});
    return image;
}

int RemotePictureCache::count()
{
    return int(store().entries.size());
}

void RemotePictureCache::clear()
{
    store().entries.clear();
}

} // namespace zq
