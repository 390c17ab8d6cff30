#include "zq_motion/character/picture_cache.h"

#include "zq_paint/canvas.h"
#include "zq_motion/character/painter.h"

#include <QCache>
#include <QImage>
#include <QPainter>

#include <cmath>

namespace zq {
namespace {

bool gEnabled = true;

struct Picture {
    QImage image;
    QRectF box; // where the picture lies, in character-box units
};

// Cost in kilobytes; a person's groups at device pixel ratio 2 take about 1.5 MB.
QCache<QString, Picture> &cache()
{
    static QCache<QString, Picture> pictures(64 * 1024);
    return pictures;
}

QString keyOf(const CharacterLook &look, int group, const QString &variant, QPointF scale)
{
    // Built in place: a frame looks up a dozen pictures, and a look has a dozen traits.
    qsizetype size = look.character().size() + variant.size() + 48;
    for (const auto &[k, v] : look.traits())
        size += k.size() + v.size() + 2;
    QString key;
    key.reserve(size);
    key.append(look.character()).append(u'|').append(QString::number(int(look.style()))).append(u'|');
    key.append(QString::number(group)).append(u'|').append(variant).append(u'|');
    key.append(QString::number(std::lround(scale.x() * 64))).append(u'x').append(QString::number(std::lround(scale.y() * 64)));
    for (const auto &[k, v] : look.traits())
        key.append(u'|').append(k).append(u'=').append(v);
    return key;
}

constexpr double kMaxScale = 16; // beyond this many device pixels per unit, draw directly

// Draws a picture under the painter's transform as cheaply as it looks the same:
// - moved but neither turned nor scaled, it is put at the nearest whole device pixel (at most half
//   a device pixel off) and copied as it is;
// - otherwise it is resampled, without edge antialiasing (every picture has a transparent rim, so
//   its edges are soft already);
// either way in bands of device rows that stay on this thread (drawImageInBands).
void drawPicture(QPainter &target, const QRectF &box, const QImage &image)
{
    const QTransform device = target.deviceTransform();
    const QRectF onDevice = device.mapRect(box);
    target.save();
    target.setRenderHint(QPainter::Antialiasing, false);
    if (device.type() <= QTransform::TxTranslate || (device.type() == QTransform::TxScale && device.m11() > 0 && device.m22() > 0)) {
        const bool unscaled = std::abs(onDevice.width() - image.width()) < 1e-3 && std::abs(onDevice.height() - image.height()) < 1e-3;
        if (unscaled) {
            target.translate((std::round(onDevice.x()) - onDevice.x()) / device.m11(), (std::round(onDevice.y()) - onDevice.y()) / device.m22());
            target.setRenderHint(QPainter::SmoothPixmapTransform, false);
            drawImageInBands(target, box, image);
            target.restore();
            return;
        }
    }
    target.setRenderHint(QPainter::SmoothPixmapTransform);
    drawImageInBands(target, box, image);
    target.restore();
}

} // namespace

void PictureCache::setEnabled(bool enabled)
{
    gEnabled = enabled;
}

bool PictureCache::enabled()
{
    return gEnabled;
}

void PictureCache::clear()
{
    cache().clear();
}

int PictureCache::cachedCount()
{
    return int(cache().count());
}

void PictureCache::draw(const CharacterLook &look, int group, const Painter &painter,
                        const std::function<void(const Painter &)> &draw, const QString &variant, const QRectF &area)
{
    QPainter &target = painter.canvas.painter();
    const QPointF scale = Canvas::deviceScale(target);
    if (!gEnabled || !(scale.x() > 0) || !(scale.y() > 0) || scale.x() > kMaxScale || scale.y() > kMaxScale) {
        draw(painter);
        return;
    }
    const QString key = keyOf(look, group, variant, scale);
    Picture *picture = cache().object(key);
    if (!picture) {
        // Drawn over the whole area, then cut to what was drawn.
        QImage full(int(std::ceil(area.width() * scale.x())), int(std::ceil(area.height() * scale.y())),
                    QImage::Format_ARGB32_Premultiplied);
        full.fill(Qt::transparent);
        {
            QPainter p(&full);
            p.setRenderHints(target.renderHints());
            p.scale(scale.x(), scale.y());
            p.translate(-area.x(), -area.y());
            Canvas canvas(p);
            draw(Painter(canvas, painter.style));
        }
        int top = full.height(), bottom = -1, left = full.width(), right = -1;
        for (int y = 0; y < full.height(); ++y) {
            const auto *row = reinterpret_cast<const QRgb *>(full.constScanLine(y));
            for (int x = 0; x < full.width(); ++x) {
                if (row[x]) {
                    top = std::min(top, y);
                    bottom = y;
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        }
        auto *made = new Picture;
        if (bottom >= 0) {
            // A transparent rim of two pixels keeps the resampled edges soft.
            const QRect used = QRect(QPoint(left, top), QPoint(right, bottom)).adjusted(-2, -2, 2, 2);
            made->image = full.copy(used);
            made->box = QRectF(area.x() + used.x() / scale.x(), area.y() + used.y() / scale.y(),
                               used.width() / scale.x(), used.height() / scale.y());
        }
        const int cost = std::max(1, int(made->image.sizeInBytes() / 1024));
        if (!cache().insert(key, made, cost)) { // larger than the whole cache: draw directly
            draw(painter);
            return;
        }
        picture = cache().object(key);
    }
    if (picture->image.isNull())
        return;
    drawPicture(target, picture->box, picture->image);
}

} // namespace zq
