/*
 * Turns a profile into a function that yields an image, chosen by the kind of its picture source.
 * For a web address the function returns a stream at once, and a coroutine delivers the picture or
 * the failure to it later; the other kinds go through existing image providers.
 */
#include "app/avatars/views/avatar_provider.h"

#include "app/avatars/avatar_source.h"
#include "app/avatars/picture_loader.h"
#include "app/avatars/views/drawn_character_image.h"

#include <QPointer>

namespace zq {

namespace {

// The parameters are taken by value because they must outlast the wait. The weak pointer lets the
// stream go when its holders drop it; the result is then discarded.
QCoro::Task<void> loadInto(QString url, std::weak_ptr<ImageStream> stream)
{
    const std::variant<QImage, PictureLoader::Refusal> result =
        co_await PictureLoader::shared().load(url, QSize(512, 512));
    const std::shared_ptr<ImageStream> target = stream.lock();
    if (!target)
        co_return;
    if (const QImage *image = std::get_if<QImage>(&result))
        target->deliver(*image);
    else
        target->fail();
}

} // namespace

ImageProvider avatarProvider(const Profile &profile)
{
    const AvatarSource source = AvatarSource::providerOf(profile);
    switch (source.kind) {
    case AvatarSource::Kind::network: {
        const QString url = source.url;
        return [url]() {
            auto stream = std::make_shared<ImageStream>();
            loadInto(url, stream);
            return stream;
        };
    }
    case AvatarSource::Kind::drawn: {
        const DrawnCharacterImage drawn(source.look, 512);
        return [drawn]() { return pictureProvider(drawn.image())(); };
    }
    case AvatarSource::Kind::asset:
        break;
    }
    return fileImageProvider(source.assetPath);
}

} // namespace zq
