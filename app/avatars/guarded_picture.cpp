/*
 * Turns picture bytes into an image in stages: the header's size is checked, then the target size
 * is worked out, then the cost, and only then are the pixels decoded. A failure at any stage gives
 * none.
 */
#include "app/avatars/guarded_picture.h"

#include "zq_core/picture_budget.h"

#include <QBuffer>
#include <QImageReader>

namespace zq {

std::optional<QSize> GuardedPicture::statedSize(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return std::nullopt;
    return size;
}

std::optional<QImage> GuardedPicture::decode(const QByteArray &bytes, QSize shown)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize stated = reader.size();
    if (!stated.isValid() || stated.isEmpty() || stated.width() > kMaxSide || stated.height() > kMaxSide)
        return std::nullopt;
    QSize target;
    if (shown.isValid() && !shown.isEmpty() && (stated.width() > shown.width() || stated.height() > shown.height())) {
        // Fits 2000 × 1000 into 100 × 100 as 100 × 50. A very thin 4000 × 1 would come out as 100
        // × 0, which expandedTo raises to 100 × 1.
        target = stated.scaled(shown, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        reader.setScaledSize(target);
    }
    // Only JPEG decodes straight to the smaller size; a PNG or WebP decodes whole first.
    if (!PictureBudget::fits(bytes, reader.format(), stated, target))
        return std::nullopt;
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

} // namespace zq
