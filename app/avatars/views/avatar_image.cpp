/*
 * Paints a profile's still picture from the first source that has one: the uploaded picture, the
 * web picture, then the shipped or drawn character. The widget binds to its store while painting
 * and hands its kept picture to the static paintProfile(), which also works for a painter
 * elsewhere. A web picture that isn't loaded yet is asked for during the paint, and the loader's
 * signal brings the repaint that shows it.
 */
#include "app/avatars/views/avatar_image.h"

#include "app/avatars/avatar_scope.h"
#include "app/avatars/avatar_source.h"
#include "app/avatars/avatar_store.h"
#include "app/avatars/picture_loader.h"
#include "app/avatars/views/still_character.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace zq {

namespace {

// The shipped pictures, read once.
QImage assetPicture(const QString &path)
{
    static QHash<QString, QImage> read;
    auto found = read.find(path);
    // An empty or unreadable path is stored as a null image too, so it isn't tried again;
    // drawFitted() skips null images.
    if (found == read.end())
        found = read.insert(path, path.isEmpty() ? QImage() : QImage(path));
    return *found;
}

void drawFitted(QPainter &painter, const QImage &image, const QRectF &box)
{
    if (image.isNull())
        return;
    // A 200 × 100 image in a 50 × 50 box becomes 50 × 25 and starts 12.5 below the top edge.
    const QSizeF fitted = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatio);
    painter.drawImage(QRectF(box.center().x() - fitted.width() / 2, box.center().y() - fitted.height() / 2,
                             fitted.width(), fitted.height()),
                      image);
}

QSize pixelsOf(const QPainter &painter, const QRectF &box)
{
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Rounded up so the picture has no fewer pixels than the box covers: a side of 33.5 at ratio
    // 1.5 gives 50.25, so 51.
    return QSize(qCeil(box.width() * ratio), qCeil(box.height() * ratio));
}

} // namespace

AvatarImage::AvatarImage(Profile profile, double size, QWidget *parent)
    : QWidget(parent)
    , _profile(std::move(profile))
    , _size(size)
{
    setFixedSize(QSize(qCeil(size), qCeil(size)));
    setAttribute(Qt::WA_TranslucentBackground);
    PictureLoader &loader = PictureLoader::shared();
    // The loader is shared, so its signals also arrive for other people's addresses. The profile
    // is read when the signal comes, which keeps the test right after setProfile().
    const auto repaint = [this](const QString &url) {
        if (AvatarSource::httpsUrl(_profile) == url)
            update();
    };
    connect(&loader, &PictureLoader::loaded, this, repaint);
    connect(&loader, &PictureLoader::failed, this, repaint);
}

void AvatarImage::setProfile(Profile profile)
{
    if (profile.toJson() == _profile.toJson())
        return;
    // The kept picture belongs to one person. Without this reset the previous person's face could
    // stand in for the new one; an edit under the same id keeps it.
    if (profile.id() != _profile.id())
        _kept = QImage();
    _profile = std::move(profile);
    update();
}

QSize AvatarImage::sizeHint() const
{
    return QSize(qCeil(_size), qCeil(_size));
}

// Runs at the start of each paint, so a changed scope is noticed there. The old store is
// disconnected first, or its changes would go on repainting this widget.
void AvatarImage::_listen()
{
    AvatarStore *store = AvatarScope::maybeOf(this);
    if (store == _store)
        return;
    if (_store)
        disconnect(_store, nullptr, this, nullptr);
    _store = store;
    if (store)
        connect(store, &AvatarStore::changed, this, qOverload<>(&QWidget::update));
}

QString AvatarImage::paintProfile(QPainter &painter, const Profile &profile, const QRectF &box,
                                  const QWidget *context, QImage *kept)
{
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    QString showing;
    AvatarStore *store = AvatarScope::maybeOf(context);
    std::optional<QImage> uploaded;
    // Asked for at 1.18 times the box because it is drawn that much larger: a box of 50 at ratio 1
    // asks for 59 pixels.
    if (store && !profile.id().isEmpty())
        uploaded = store->providerFor(profile.id(), QStringLiteral("main"), pixelsOf(painter, QRectF(box.topLeft(), box.size() * 1.18)));
    // While the store gives no picture but still reports a main one, the last one stands in, which
    // avoids a flash of the fallback. Once hasMain() is false the kept picture is passed over.
    if (uploaded && kept)
        *kept = *uploaded;
    else if (!uploaded && kept && !kept->isNull() && store && store->hasMain(profile.id()))
        uploaded = *kept;
    if (uploaded) {
        // Enlarged about a point a little below the centre, so the face fills the box.
        QPainterPath clip;
        clip.addRect(box);
        // The enlarged picture reaches past the box, so it is cut there; intersecting respects a
        // clip the caller has already set.
        painter.setClipPath(clip, Qt::IntersectClip);
        const QSizeF fitted = QSizeF(uploaded->size()).scaled(box.size(), Qt::KeepAspectRatio);
        const QPointF anchor(box.center().x(), box.center().y() + 0.06 * box.height() / 2);
        const QPointF plain(box.center().x() - fitted.width() / 2, box.center().y() - fitted.height() / 2);
        // Scales the plain position about the anchor. For a square picture in a 100 × 100 box at
        // the origin, the anchor is (50, 53) and the top left moves from (0, 0) to (-9, -9.54); at
        // 118 × 118 it still covers the whole box.
        const QPointF topLeft = anchor + (plain - anchor) * 1.18;
        painter.drawImage(QRectF(topLeft, fitted * 1.18), *uploaded);
        painter.restore();
        return QStringLiteral("uploaded");
    }
    const AvatarSource source = AvatarSource::imageOf(profile);
    bool fallback = source.kind != AvatarSource::Kind::network;
    if (source.kind == AvatarSource::Kind::network) {
        PictureLoader &loader = PictureLoader::shared();
        if (std::optional<QImage> picture = loader.picture(source.url, pixelsOf(painter, box))) {
            drawFitted(painter, *picture, box);
            showing = QStringLiteral("network");
        } else {
            // Still loading or failed: this same paint goes on to the fallback, so the box doesn't
            // stay empty meanwhile.
            fallback = true;
        }
    }
    if (fallback) {
        if (!source.assetPath.isEmpty()) {
            drawFitted(painter, assetPicture(source.assetPath), box);
            showing = QStringLiteral("asset");
        } else {
            StillCharacter::paintLook(painter, source.look, box);
            showing = QStringLiteral("drawn");
        }
    }
    painter.restore();
    return showing;
}

void AvatarImage::paintEvent(QPaintEvent *)
{
    _listen();
    QPainter painter(this);
    _showing = paintProfile(painter, _profile, QRectF(0, 0, _size, _size), this, &_kept);
}

} // namespace zq
