/*
 * Paints a track and knob from the button's checked state and asks the owner for a change instead
 * of making it. The empty nextCheckState() stops Qt from flipping the state on a click, so the
 * handler passes on the opposite value and the picture changes once setValue() is called. Having a
 * function and being enabled go together, in the constructor and in setOnChange().
 */
#include "app/ui/controls/toggle_switch.h"

#include "app/ui/controls/focus_ring.h"
#include "app/ui/theme.h"

#include <QPainter>

namespace zq {

ToggleSwitch::ToggleSwitch(const QString &name, bool value, std::function<void(bool)> onChange, QWidget *parent)
    : QAbstractButton(parent)
    , _onChange(std::move(onChange))
    , _onColour(theme().accent())
{
    // Must come before setChecked(), which does nothing on a button that is not checkable.
    setCheckable(true);
    setChecked(value);
    // Never squeezed: a squeezed track is drawn cut into a flat bar.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    setProperty(FocusRing::kRadiusProperty, -1); // a stadium
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(name);
    setEnabled(static_cast<bool>(_onChange));
    connect(this, &QAbstractButton::clicked, this, [this] {
        // A copy: the change may give the switch a new function while this one runs.
        const std::function<void(bool)> change = _onChange;
        if (change)
            change(!isChecked());
    });
}

void ToggleSwitch::setOnChange(std::function<void(bool)> onChange)
{
    _onChange = std::move(onChange);
    setEnabled(static_cast<bool>(_onChange));
}

void ToggleSwitch::setOnColour(const QColor &colour)
{
    _onColour = colour;
    update();
}

void ToggleSwitch::setSmall(bool small)
{
    _small = small;
    // The size policy is fixed, so the layout has to be told that the size hint changed; update()
    // alone would only repaint at the old size.
    updateGeometry();
    update();
}

QSize ToggleSwitch::sizeHint() const
{
    const Theme &t = theme();
    return _small ? QSize(34, 20) : QSize(t.control.switchWidth, t.control.switchHeight);
}

void ToggleSwitch::paintEvent(QPaintEvent *)
{
    const Theme &t = theme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QSize hint = sizeHint();
    // Centred vertically when the widget is taller than its hint.
    QRectF track(0, (height() - hint.height()) / 2.0, hint.width(), hint.height());
    track.adjust(1, 1, -1, -1);
    const qreal radius = track.height() / 2;
    QColor fill = isChecked() ? _onColour : t.divider();
    if (!isEnabled())
        fill.setAlphaF(0.45);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, radius, radius);
    const qreal inset = _small ? 2.5 : 3;
    const qreal knob = track.height() - 2 * inset;
    // The small switch has a track from 1 to 33, 18 high, so the knob is 18 - 5 = 13 wide. Off
    // puts it at 1 + 2.5 = 3.5, on at 33 - 2.5 - 13 = 17.5, the same inset at either end.
    const qreal x = isChecked() ? track.right() - inset - knob : track.left() + inset;
    painter.setBrush(t.card());
    painter.drawEllipse(QRectF(x, track.top() + inset, knob, knob));
}

} // namespace zq
