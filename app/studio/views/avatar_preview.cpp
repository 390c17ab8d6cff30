/*
 * Paints a rounded square centred in the widget, with the given picture inside or a faded fox in
 * its place. setPicture() decodes the bytes and asks for a repaint; paintEvent() then draws from
 * the decoded image.
 */
#include "app/studio/views/avatar_preview.h"

#include "app/ui/theme.h"
#include "zq_core/assets.h"

#include <QPainter>
#include <QPainterPath>

namespace zq {

namespace {

constexpr int kFox = 160;
constexpr double kFoxOpacity = 0.45;

} // namespace

AvatarPreview::AvatarPreview(QWidget *parent) : QWidget(parent), _fox(findAsset(QStringLiteral("characters/fox.png")))
{
    setAccessibleName(QStringLiteral("Preview"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void AvatarPreview::setPicture(const QByteArray &png)
{
    if (png == _bytes)
        return;
    // Bytes that do not decode leave a null image, so the fox is shown for them as well.
    _bytes = png;
    // Decoded once here, not on every paint.
    _picture = png.isEmpty() ? QImage() : QImage::fromData(png, "PNG");
    update();
}

void AvatarPreview::paintEvent(QPaintEvent *)
{
    const Theme &t = theme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const int side = std::min(width(), height());
    // A widget of 300 by 200 gets a square of 200 that starts 50 from the left.
    const QRectF square((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    QPainterPath frame;
    // The half-pixel inset puts the one-pixel line on whole pixels, inside the square.
    frame.addRoundedRect(square.adjusted(0.5, 0.5, -0.5, -0.5), t.radius.field, t.radius.field);
    painter.setPen(QPen(t.divider(), 1));
    painter.setBrush(t.window());
    painter.drawPath(frame);
    // Set after the frame is drawn, so the clip rounds the picture's corners without cutting the
    // outline.
    painter.setClipPath(frame);
    if (!_picture.isNull()) {
        const QSizeF fitted = QSizeF(_picture.size()).scaled(square.size(), Qt::KeepAspectRatio);
        painter.drawImage(QRectF(square.center() - QPointF(fitted.width(), fitted.height()) / 2, fitted), _picture);
    } else if (!_fox.isNull()) {
        const QSizeF fitted = QSizeF(_fox.size()).scaled(QSizeF(kFox, kFox), Qt::KeepAspectRatio);
        painter.setOpacity(kFoxOpacity);
        painter.drawImage(QRectF(square.center() - QPointF(fitted.width(), fitted.height()) / 2, fitted), _fox);
    }
}

} // namespace zq
