#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace zq {

// A picture that arrives some time after it is asked for: a file, a download, a drawn avatar.
// It may send several images (a later one replaces an earlier), or fail once.
class ImageStream : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Sends an image or the failure to whoever listens now.
    void deliver(const QImage &image) { emit imageReady(image); }
    void fail() { emit failed(); }

signals:
    void imageReady(const QImage &image);
    void failed();
};

// Resolves to a new stream on each call. Listeners connect at once; every delivery comes later,
// from the event loop, so nothing is missed.
using ImageProvider = std::function<std::shared_ptr<ImageStream>()>;

// A picture already in memory, delivered on the next turn of the event loop; a null image fails.
ImageProvider pictureProvider(const QImage &image);
// A picture file, read on the next turn of the event loop; a missing or unreadable file fails.
ImageProvider fileImageProvider(const QString &path);

} // namespace zq
