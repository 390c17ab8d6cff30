/*
 * Draws a rounded pill whose label and colour follow one sent flag. setSent() swaps the text,
 * accessible name and cursor at once, then starts a tween in _mix; its steps request repaints, and
 * paintEvent() turns the tween's current value into the fill.
 */
#include "app/companion/views/hug_back_button.h"

#include "app/ui/theme.h"
#include "zq_paint/easing.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace zq {

namespace {

// Linear in each channel, alpha included: with t at 0.25, a red of 0.2 against one of 0.6 gives
// 0.3.
QColor blend(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

} // namespace

HugBackButton::HugBackButton(Timers &timers, QWidget *parent) : QAbstractButton(parent), _mix(timers, 1.0 / 60)
{
    _mix.onStep = [this](double) { update(); };
    QFont font = theme().font(TextStyle::small);
    font.setPointSizeF(12);
    font.setWeight(QFont::DemiBold);
    setFont(font);
    // The flag is already false here, so this fills in the label and cursor and returns before the
    // tween starts.
    setSent(false);
}

HugBackButton::~HugBackButton() = default;

void HugBackButton::setSent(bool sent)
{
    const bool changed = sent != _sent;
    _sent = sent;
    setText(sent ? tr("Hug sent ♡") : tr("Hug back ♡"));
    setAccessibleName(sent ? tr("Hug sent") : tr("Hug back"));
    setCursor(sent ? Qt::ArrowCursor : Qt::PointingHandCursor);
    if (!changed)
        return;
    // At one speed from wherever the colour stands.
    const double from = _mix.value(), target = sent ? 1 : 0;
    // The duration shrinks with the distance left: turning round at 0.25 towards 1 leaves 0.75 to
    // cover, which takes 0.135 s.
    _mix.start(from, target, kFadeSeconds * std::abs(target - from), clamp01);
}

QSize HugBackButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Both labels are measured, so the hint stays the same when the text swaps.
    const int wide = std::max(metrics.horizontalAdvance(tr("Hug back ♡")), metrics.horizontalAdvance(tr("Hug sent ♡")));
    return QSize(wide + 28, metrics.height() + 12);
}

void HugBackButton::paintEvent(QPaintEvent *)
{
    const Theme &t = theme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = blend(t.accent(), t.success(), _mix.value());
    if (!_sent && isDown())
        fill = fill.darker(115);
    QPainterPath shape;
    shape.addRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    painter.fillPath(shape, fill);
    painter.setPen(t.onAccent());
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace zq
