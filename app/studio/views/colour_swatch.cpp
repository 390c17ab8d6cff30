/*
 * Paints a colour disc from two cached images: the swatch's own picture and a selection ring
 * shared by all swatches. Selecting starts a tween whose steps request repaints, and painting uses
 * the tween's value as the ring's opacity. The check mark belongs to the swatch's own picture, so
 * it appears or goes at once while the ring fades.
 */
#include "app/studio/views/colour_swatch.h"

#include "app/ui/icons.h"
#include "app/ui/theme.h"
#include "zq_paint/easing.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace zq {

namespace {
constexpr double fadeSeconds = 0.15;
}

ColourSwatch::ColourSwatch(const QColor &colour, const QString &label, Clock &clock, Timers &timers, QWidget *parent)
    : QAbstractButton(parent), _colour(colour), _label(label), _fade(clock, timers, 1.0 / 60)
{
    _fade.onStep = [this](double) { update(); };
    setFixedSize(diameter, diameter);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(label);
    setToolTip(label);
}

ColourSwatch::~ColourSwatch() = default;

void ColourSwatch::setSelected(bool selected)
{
    if (selected == _selected)
        return;
    _selected = selected;
    // Starting from the present value keeps a fade that is reversed halfway from jumping.
    _fade.start(_fade.value(), selected ? 1 : 0, fadeSeconds, clamp01);
    update();
}

double ColourSwatch::luminance(const QColor &colour)
{
    // Undoes the sRGB curve, because the weights below apply to linear light. Inputs run from 0 to
    // 1.
    auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

QColor ColourSwatch::checkColourOn(const QColor &colour)
{
    // The threshold is on linear light, so it lies above middle grey: grey 187 gives about 0.497
    // and a white mark, grey 188 about 0.503 and a dark one. Pure yellow gives 0.93 and gets the
    // dark mark, pure red 0.21 and the white one.
    return luminance(colour) > 0.5 ? QColor(0x46, 0x3C, 0x48) : QColor(Qt::white);
}

namespace {

QImage blankPicture(const QSize &size, qreal ratio)
{
    QImage picture(QSize(int(std::ceil(size.width() * ratio)), int(std::ceil(size.height() * ratio))),
                   QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    return picture;
}

// The selection ring is the same for every swatch; it fades in by opacity.
const QImage &ringPicture(qreal ratio)
{
    // One image serves one pixel ratio at a time; a paint at another ratio replaces it.
    static QImage ring;
    if (ring.isNull() || ring.devicePixelRatio() != ratio) {
        const int side = ColourSwatch::diameter;
        ring = blankPicture(QSize(side, side), ratio);
        QPainter painter(&ring);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(theme().accent(), 2.5));
        painter.setBrush(Qt::NoBrush);
        // The inset is half the 2.5 pen, which keeps the whole stroke inside the image.
        painter.drawEllipse(QRectF(0, 0, side, side).adjusted(1.25, 1.25, -1.25, -1.25));
    }
    return ring;
}

} // namespace

void ColourSwatch::paintEvent(QPaintEvent *)
{
    // Pictures, not paths: a ring's antialiased spans are many short ones, which the raster engine
    // hands to its thread pool, while a picture blits one span a row. The fade is only an opacity.
    const qreal ratio = devicePixelRatioF();
    const bool focused = hasFocus();
    // Whatever changes this picture must be part of this test. The fade is left out, so its steps
    // reuse the picture.
    if (_picture.isNull() || focused != _pictureFocused || _selected != _pictureSelected ||
        _picture.devicePixelRatio() != ratio) {
        _picture = blankPicture(size(), ratio);
        QPainter painter(&_picture);
        _paintSwatch(painter, focused);
        _pictureFocused = focused;
        _pictureSelected = _selected;
    }
    QPainter painter(this);
    const double strength = _fade.value();
    if (strength > 0) {
        painter.setOpacity(strength);
        painter.drawImage(0, 0, ringPicture(ratio));
        // The swatch itself must be drawn at full strength, whatever the ring's fade has reached.
        painter.setOpacity(1);
    }
    painter.drawImage(0, 0, _picture);
}

void ColourSwatch::_paintSwatch(QPainter &painter, bool focused) const
{
    const Theme &t = theme();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF outer = QRectF(rect());
    // This leaves a disc 25 points wide. Its outline starts 5 points in and the ring ends at 2.5,
    // so a gap stays between them.
    const QRectF disc = outer.adjusted(5.5, 5.5, -5.5, -5.5);
    painter.setPen(QPen(QColor(0, 0, 0, int(255 * 0.08)), 1));
    painter.setBrush(_colour);
    painter.drawEllipse(disc);
    if (_selected) {
        const QRectF mark(disc.center().x() - 8, disc.center().y() - 8, 16, 16);
        Icons::paint(painter, Icon::check, mark, checkColourOn(_colour));
    }
    if (focused) {
        painter.setPen(QPen(t.focus(), 1.5, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(outer.adjusted(0.75, 0.75, -0.75, -0.75));
    }
}

} // namespace zq
