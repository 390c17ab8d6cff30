/*
 * Paints a wire of equal arcs with one bulb under each, lit by a sine wave that a looping tween
 * moves along. Showing the strip starts the tween, hiding it stops it, and each step asks for a
 * repaint. The halos come from a picture made at the first paint, so later frames only copy from
 * it.
 */
#include "app/watch/views/fairy_lights.h"

#include "app/ui/theme.h"
#include "zq_paint/blur.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zq {

namespace {

constexpr double cycleSeconds = 4.0;
constexpr double glowRadius = 6;
constexpr double glowSigma = 4;
// A halo's picture reaches three blurs beyond its circle.
constexpr double glowExtent = glowRadius + 3 * glowSigma;

// Bulbs repeat these in order. The painting code has the count 4 written in, in the picture's
// width, the halo loop and the bulb's index.
const QColor bulbColours[] = {QColor(0xFF, 0xDF, 0x94), QColor(0xF7, 0xB9, 0xC8), QColor(0xCD, 0xE7, 0xD8), QColor(0xD8, 0xCC, 0xF0)};

} // namespace

FairyLights::FairyLights(Timers &timers, bool reduced, QWidget *parent)
    : QWidget(parent), _moving(!reduced), _wave(timers, theme().motion.frame)
{
    setFixedHeight(stripHeight);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _wave.onStep = [this](double) { update(); };
}

FairyLights::~FairyLights() = default;

// The wave runs only while the strip is on screen: a Couch screen kept hidden must not wake the
// program thirty times a second.
void FairyLights::showEvent(QShowEvent *)
{
    // Checking for a running wave keeps a second show event from restarting it.
    if (_moving && !_wave.running())
        _wave.loop(cycleSeconds);
}

void FairyLights::hideEvent(QHideEvent *)
{
    _wave.stop();
}

int FairyLights::bulbCount(double width)
{
    // A width of 460 gives 10 bulbs; 200 would give 4 and is raised to 6, which also keeps
    // paintEvent() from dividing by zero.
    return std::max(6, static_cast<int>(std::floor(std::max(0.0, width) / 46)));
}

void FairyLights::paintEvent(QPaintEvent *)
{
    const double w = width();
    const int n = bulbCount(w);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    QPainterPath wire(QPointF(0, 4));
    // Each arc's lowest point is halfway to its control point, at y = 8, just where a bulb of
    // radius 3 centred at y = 11 begins.
    for (int i = 0; i < n; ++i)
        wire.quadTo((i + 0.5) * w / n, 12, (i + 1) * w / n, 4);
    painter.setPen(QPen(QColor(0xBF, 0xB2, 0xC6, 0x55), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(wire);

    // The halos are blurred once, fine enough for dense screens, and reused: a frame only places them.
    constexpr qreal ratio = 2;
    if (_glows.isNull()) {
        const double side = 2 * glowExtent;
        // Each halo gets a 36 px square, so at ratio 2 the picture is 288 by 72 pixels.
        _glows = QImage(QSize(std::ceil(side * 4 * ratio), std::ceil(side * ratio)), QImage::Format_ARGB32_Premultiplied);
        _glows.setDevicePixelRatio(ratio);
        _glows.fill(Qt::transparent);
        QPainter glow(&_glows);
        glow.setRenderHint(QPainter::Antialiasing);
        for (int c = 0; c < 4; ++c) {
            QPainterPath circle;
            circle.addEllipse(QPointF(c * side + glowExtent, glowExtent), glowRadius, glowRadius);
            softFill(glow, circle, bulbColours[c], glowSigma);
        }
    }

    painter.setPen(Qt::NoPen);
    for (int i = 0; i < n; ++i) {
        const QPointF centre((i + 0.5) * w / n, 11);
        // Runs from 0.1 to 1. Each bulb lags 0.7 radians behind its left neighbour, so the light
        // travels right and about nine bulbs span one wave.
        const double s = 0.55 + 0.45 * std::sin(2 * std::numbers::pi * _wave.value() - 0.7 * i);
        const int c = i % 4;
        const double side = 2 * glowExtent;
        painter.setOpacity(std::clamp(0.18 * s, 0.0, 1.0));
        // The source rectangle counts in the picture's own pixels, hence the factor of ratio.
        painter.drawImage(QRectF(centre.x() - glowExtent, centre.y() - glowExtent, side, side), _glows,
                          QRectF(c * side * ratio, 0, side * ratio, side * ratio));
        painter.setOpacity(std::clamp(0.5 + 0.5 * s, 0.0, 1.0));
        painter.setBrush(bulbColours[c]);
        painter.drawEllipse(centre, 3, 3);
    }
}

} // namespace zq
