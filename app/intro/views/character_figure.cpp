/*
 * Hosts a DrawnCharacter in a widget. The character's changed signal schedules a repaint,
 * paintEvent fits the drawing into the current size, and the show and hide events switch its muted
 * state.
 */
#include "app/intro/views/character_figure.h"

#include <QPainter>

namespace zq {

CharacterFigure::CharacterFigure(const CharacterLook &look, const QString &gesture, double width,
                                 MotionServices services, QWidget *parent)
    : QWidget(parent)
{
    DrawnCharacter::Config config;
    config.look = look;
    config.gesture = gesture.isEmpty() ? QStringLiteral("idle") : gesture;
    config.width = width;
    _character = std::make_unique<DrawnCharacter>(config, services);
    connect(_character.get(), &DrawnCharacter::changed, this, qOverload<>(&QWidget::update));
    // Clicks go through to whatever lies under the figure.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

CharacterFigure::~CharacterFigure() = default;

QSize CharacterFigure::sizeHint() const
{
    return _character->size().toSize();
}

void CharacterFigure::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QSizeF natural = _character->size();
    // An empty size would make the divisions below divide by zero.
    if (natural.isEmpty())
        return;
    // Shrinks to fit but never enlarges. A 150 by 200 character in a 75 by 150 widget gets
    // min(0.5, 0.75) = 0.5, so it is drawn 75 by 100 at x 0, y 50.
    const qreal scale = qMin(1.0, qMin(width() / natural.width(), height() / natural.height()));
    painter.translate((width() - natural.width() * scale) / 2, height() - natural.height() * scale);
    painter.scale(scale, scale);
    _character->paint(painter, devicePixelRatioF());
}

void CharacterFigure::showEvent(QShowEvent *event)
{
    _character->setMuted(false);
    QWidget::showEvent(event);
}

void CharacterFigure::hideEvent(QHideEvent *event)
{
    _character->setMuted(true);
    QWidget::hideEvent(event);
}

} // namespace zq
