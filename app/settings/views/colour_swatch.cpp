/*
 * Paints a round colour button whose selection ring fades in and out. setSelected() notes the
 * ring's present strength and the time, and starts a timer that only asks for repaints; the
 * strength itself is worked out from the clock in _emphasis() whenever it is needed. A late tick
 * therefore makes the fade coarser but not longer.
 */
#include "app/settings/views/colour_swatch.h"

#include "app/ui/icons.h"
#include "app/ui/theme.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace zq {

namespace {
constexpr double fadeSeconds = 0.15;
}

ColourSwatch::ColourSwatch(const QColor &colour, const QString &label, Clock &clock, Timers &timers, QWidget *parent)
    : QAbstractButton(parent), _colour(colour), _label(label), _clock(clock), _timers(timers)
{
    setFixedSize(diameter, diameter);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // The label is not painted, so the accessible name and the tooltip are the only places it
    // appears.
    setAccessibleName(label);
    setToolTip(label);
}

// The timer's callback uses this object, so a running fade must be cancelled with it.
ColourSwatch::~ColourSwatch()
{
    if (_fade)
        _timers.cancel(_fade);
}

void ColourSwatch::setSelected(bool selected)
{
    if (selected == _selected)
        return;
    // Read before _selected and _changedAt change, because _emphasis() depends on both. A fade
    // reversed at 0.5 then runs on from 0.5 instead of jumping to an end.
    _from = _emphasis();
    _selected = selected;
    _changedAt = _clock.now();
    // A fade already running keeps its timer; the new _changedAt prolongs it. Zero means that no
    // timer runs.
    if (!_fade) {
        _fade = _timers.periodic(1.0 / 60, [this] {
            if (_clock.now() - _changedAt >= fadeSeconds) {
                _timers.cancel(_fade);
                _fade = 0;
            }
            update();
        });
    }
    update();
}

double ColourSwatch::_emphasis() const
{
    const double target = _selected ? 1 : 0;
    // A negative time means the selection has not changed yet, so there is nothing to fade from.
    if (_changedAt < 0)
        return target;
    // Going from 0 to 1, 0.075 s after the change gives t = 0.5 and strength 0.5.
    const double t = std::clamp((_clock.now() - _changedAt) / fadeSeconds, 0.0, 1.0);
    return _from + (target - _from) * t;
}

double ColourSwatch::luminance(const QColor &colour)
{
    auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

// Pure yellow has a luminance of 0.2126 + 0.7152 = 0.9278 and gets the dark mark; pure red has
// 0.2126 and gets white.
QColor ColourSwatch::checkColourOn(const QColor &colour)
{
    return luminance(colour) > 0.5 ? QColor(0x46, 0x3C, 0x48) : QColor(Qt::white);
}

void ColourSwatch::paintEvent(QPaintEvent *)
{
    const Theme &t = theme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF outer = QRectF(rect());
    const double strength = _emphasis();
    if (strength > 0) {
        QColor accent = t.accent();
        accent.setAlphaF(strength);
        painter.setPen(QPen(accent, 2.5));
        painter.setBrush(Qt::NoBrush);
        // Inset by half the pen's width, so the whole stroke stays inside the widget.
        painter.drawEllipse(outer.adjusted(1.25, 1.25, -1.25, -1.25));
    }
    const QRectF disc = outer.adjusted(5.5, 5.5, -5.5, -5.5);
    painter.setPen(QPen(QColor(0, 0, 0, int(255 * 0.08)), 1));
    painter.setBrush(_colour);
    painter.drawEllipse(disc);
    // Tests the state and not the strength: the check mark appears or goes at once while the ring
    // fades.
    if (_selected) {
        const QRectF mark(disc.center().x() - 8, disc.center().y() - 8, 16, 16);
        Icons::paint(painter, Icon::check, mark, checkColourOn(_colour));
    }
    if (hasFocus()) {
        painter.setPen(QPen(t.focus(), 1.5, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(outer.adjusted(0.75, 0.75, -0.75, -0.75));
    }
}

} // namespace zq
