/*
 * Paints a still picture of a character once into a pixmap and copies that pixmap on later paints.
 * The setters do no drawing: they mark the pixmap stale and request a repaint, so several changes
 * before the next paint cost one render. The framing sits in a static function that needs no
 * widget and can draw on a painter supplied by the caller.
 */
#include "app/studio/views/character_thumb.h"

#include "zq_motion/character/renderer.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace zq {

CharacterThumb::CharacterThumb(CharacterLook look, ThumbFocus focus, QWidget *parent)
    : QWidget(parent), _look(std::move(look)), _focus(focus)
{
    // Clicks and hovers pass through to the widget beneath, so a tile holding this thumbnail still
    // receives them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CharacterThumb::setLook(const CharacterLook &look)
{
    // The look's value decides: same character, style and traits keep the picture.
    if (look == _look)
        return;
    _look = look;
    _stale = true;
    update();
}

void CharacterThumb::setFocus(ThumbFocus focus)
{
    if (focus == _focus)
        return;
    _focus = focus;
    _stale = true;
    update();
}

QRectF CharacterThumb::frameOf(ThumbFocus focus)
{
    switch (focus) {
    case ThumbFocus::head:
        return QRectF(QPointF(80, 24), QPointF(320, 274));
    case ThumbFocus::feet:
        return QRectF(QPointF(110, 340), QPointF(290, 425));
    case ThumbFocus::full:
        return QRectF(QPointF(60, 20), QPointF(340, 430));
    }
    return QRectF(0, 0, 400, 460);
}

void CharacterThumb::paintLook(QPainter &painter, const CharacterLook &look, ThumbFocus focus, const QSizeF &box)
{
    const QRectF frame = frameOf(focus);
    // The smaller ratio fits the whole frame. The head frame is 240 × 250, so a 120 × 100 box
    // gives k = min(0.5, 0.4) = 0.4: the frame becomes 96 wide, and the shift is 12 - 80 × 0.4 =
    // -20 across.
    const double k = std::min(box.width() / frame.width(), box.height() / frame.height());
    painter.save();
    painter.setClipRect(QRectF(QPointF(0, 0), box));
    painter.translate((box.width() - frame.width() * k) / 2 - frame.left() * k,
                      (box.height() - frame.height() * k) / 2 - frame.top() * k);
    DrawOptions options;
    options.reduced = true;
    options.still = true;
    CharacterRenderer::draw(painter, QSizeF(400 * k, 460 * k), look, options);
    painter.restore();
}

void CharacterThumb::paintEvent(QPaintEvent *)
{
    const qreal ratio = devicePixelRatioF();
    // Rounding up keeps the last partial pixel: 111 points at ratio 1.25 need 139 pixels, not 138.
    const QSize pixels(int(std::ceil(width() * ratio)), int(std::ceil(height() * ratio)));
    if (_stale || _cache.size() != pixels || _cache.devicePixelRatio() != ratio) {
        _cache = QPixmap(pixels);
        _cache.setDevicePixelRatio(ratio);
        _cache.fill(Qt::transparent);
        QPainter painter(&_cache);
        painter.setRenderHint(QPainter::Antialiasing);
        paintLook(painter, _look, _focus, QSizeF(size()));
        _stale = false;
        ++_renders;
    }
    QPainter(this).drawPixmap(0, 0, _cache);
}

} // namespace zq
