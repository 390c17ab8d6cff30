/*
 * Wraps a loading function into a provider whose streams load from the event loop, after the
 * caller has had its chance to connect.
 */
#include "zq_scenes/image_stream.h"

#include <QImageReader>
#include <QTimer>

namespace zq {
namespace {

// Pictures are decoded to at most this many pixels a side; an avatar is never drawn larger.
constexpr int kMaxSide = 2048;

ImageProvider later(std::function<QImage()> load)
{
    return [load = std::move(load)] {
        auto stream = std::make_shared<ImageStream>();
        // The stream is the timer's context and is captured raw: if its owners let go of it first,
        // the load never runs.
        QTimer::singleShot(0, stream.get(), [raw = stream.get(), load] {
            const QImage image = load();
            if (image.isNull())
                raw->fail();
            else
                raw->deliver(image);
        });
        return stream;
    };
}

} // namespace

ImageProvider pictureProvider(const QImage &image)
{
    return later([image] { return image; });
}

ImageProvider fileImageProvider(const QString &path)
{
    return later([path]() -> QImage {
        if (path.isEmpty())
            return {};
        QImageReader reader(path);
        const QSize size = reader.size();
        // 4096 x 1024 is decoded at 2048 x 512; where the reader can't tell the size beforehand,
        // no scaling is set.
        if (size.isValid() && (size.width() > kMaxSide || size.height() > kMaxSide))
            reader.setScaledSize(size.scaled(kMaxSide, kMaxSide, Qt::KeepAspectRatio));
        return reader.read();
    });
}

} // namespace zq
