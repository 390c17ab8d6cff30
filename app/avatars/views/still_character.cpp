/*
 * Draws a look's rest pose from the idle image cache, either as a widget or, through the static
 * paintLook(), into a box of another painter.
 */
#include "app/avatars/views/still_character.h"

#include "app/avatars/views/drawn_character_image.h"
#include "zq_motion/character/idle_images.h"

#include <QPainter>
#include <QtMath>

namespace zq {

StillCharacter::StillCharacter(CharacterLook look, double size, QWidget *parent)
    : QWidget(parent)
    , _look(std::move(look))
    , _size(size)
{
    setFixedSize(QSize(qCeil(size), qCeil(size)));
    setAttribute(Qt::WA_TranslucentBackground);
}

void StillCharacter::setLook(CharacterLook look)
{
    // Trait order doesn't count here, so the same look with its traits rearranged causes no
    // repaint.
    if (DrawnCharacterImage::sameLook(look, _look))
        return;
    _look = std::move(look);
    update();
}

QSize StillCharacter::sizeHint() const
{
    return QSize(qCeil(_size), qCeil(_size));
}

void StillCharacter::paintLook(QPainter &painter, const CharacterLook &look, const QRectF &box)
{
    // The still is asked for at the density of the target, so it stays sharp there; a painter
    // without a device counts as 1.
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QImage still = IdleImages::of(look, box.size(), false, false, ratio);
    if (!still.isNull())
        painter.drawImage(box.topLeft(), still);
}

void StillCharacter::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    paintLook(painter, _look, QRectF(0, 0, _size, _size));
}

} // namespace zq
