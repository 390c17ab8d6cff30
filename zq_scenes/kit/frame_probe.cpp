/*
 * Keeps one shared record of what the drawing code reports between start() and finish(). Texts are
 * noted as they are drawn, a figure when its outermost mark is destroyed, and a beat through
 * pictures taken around its scope. A raised flag switches the reporting on, and finish() lowers it
 * and moves the record out, leaving an empty one behind.
 */
#include "zq_scenes/kit/frame_probe.h"

#include "zq_paint/text_block.h"

#include <QGlyphRun>
#include <QPainter>

#include <utility>

namespace zq {
namespace {

struct ProbeState {
    QString beat;
    bool mute = false;
    FrameProbe::Record record;
};

ProbeState &state()
{
    static ProbeState s;
    return s;
}

// The part of a picture that is not clear, in the units of `box`, which the picture fills.
QRectF contentIn(const QImage &picture, const QRectF &box)
{
    // The bounds start inside out and close around pixels with alpha above 24; with none, right
    // stays -1 and the box comes back empty.
    int left = picture.width(), top = picture.height(), right = -1, bottom = -1;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (qAlpha(picture.pixel(x, y)) > 24) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < 0)
        return {};
    const double sx = box.width() / picture.width(), sy = box.height() / picture.height();
    // The + 1 takes in the last column and row: in a picture 100 wide filling a box 200 wide,
    // visible columns 10 to 59 give an offset of 20 and a width of 100.
    return {box.left() + left * sx, box.top() + top * sy, (right + 1 - left) * sx, (bottom + 1 - top) * sy};
}

void fillKey(QPainter &painter, const QRectF &box, const QColor &key)
{
    painter.save();
    // Without smoothing the box gets no blended edge pixels, so the key colour stays exact.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setOpacity(1);
    painter.fillRect(box, key);
    painter.restore();
}

QImage pictureOf(QPainter &painter)
{
    auto *image = dynamic_cast<QImage *>(painter.device());
    // A deep copy, which later drawing cannot change; null when the painter's device is not a
    // QImage.
    return image ? image->copy() : QImage();
}

} // namespace

void FrameProbe::start(const QString &beat, bool muteBeat)
{
    state() = {beat, muteBeat, {}};
    _active = true;
    _fading = 0;
}

FrameProbe::Record FrameProbe::finish()
{
    _active = false;
    return std::exchange(state().record, {});
}

bool FrameProbe::text(Canvas &canvas, const TextBlock &block, const QPointF &topLeft, bool whole)
{
    if (!_active)
        return false;
    QPainter &painter = canvas.painter();
    Text text;
    text.cut = block.cut();
    // Inside a layer the painter's device is the layer's picture, not the frame.
    text.whole = whole && _fading == 0 && canvas.layerDepth() == 0;
    for (const QGlyphRun &run : block.runs()) {
        const QRectF box = run.boundingRect().translated(topLeft);
        if (box.isEmpty())
            continue;
        fillKey(painter, box, textKey());
        text.runs.append({box, painter.deviceTransform()});
    }
    state().record.texts.append(text);
    return true;
}

FrameProbe::FigureMark::FigureMark(Canvas &canvas, const QImage &picture, double x, double y, double size, double lift, double rot,
                                   double scaleX, double scaleY)
    : _canvas(canvas), _picture(picture), _x(x), _y(y), _size(size), _lift(lift), _rot(rot), _scaleX(scaleX), _scaleY(scaleY),
      _outer(_active && _figures == 0)
{
    // _outer was settled before this count, so a mark made while another lives finds it above zero
    // and notes nothing.
    _figures += _active;
}

FrameProbe::FigureMark::~FigureMark()
{
    _figures -= _active && _figures > 0;
    if (!_outer || !_active || _picture.isNull() || !(_size > 0) || _canvas.layerDepth() != 0)
        return;
    _canvas.save();
    _canvas.translate(_x, _y + _lift);
    _canvas.rotate(_rot);
    _canvas.scale(_scaleX, _scaleY);
    QPainter &painter = _canvas.painter();
    // For size 100 the box runs from (-50, -92) to (50, 8), which puts the standing point 8 above
    // its lower edge.
    const QRectF content = contentIn(_picture, QRectF(-_size / 2, -0.92 * _size, _size, _size));
    // The face of a standing figure: brow to chin, below the hair, in the upper middle of what it
    // shows.
    const QRectF face(content.left() + 0.3 * content.width(), content.top() + 0.22 * content.height(), 0.4 * content.width(),
                      0.2 * content.height());
    fillKey(painter, face, faceKey());
    state().record.figures.append({_picture.cacheKey(), {content, painter.deviceTransform()}, {face, painter.deviceTransform()}});
    _canvas.restore();
}

BeatScope::BeatScope(Canvas &canvas, const char *name)
    : _canvas(canvas)
{
    if (!FrameProbe::_active || state().beat != QLatin1String(name))
        return;
    _watched = true;
    state().record.beatSeen = true;
    // Taken before the layer opens and once per probe, while afterBeat is replaced at each scope's
    // end: a beat drawn in several scopes lies between the two.
    if (state().record.beforeBeat.isNull())
        state().record.beforeBeat = pictureOf(canvas.painter());
    canvas.beginLayer(state().mute ? 0 : 1);
}

BeatScope::~BeatScope()
{
    if (!_watched)
        return;
    // The layer closes first, so that the picture taken next holds what the beat drew.
    _canvas.endLayer();
    state().record.afterBeat = pictureOf(_canvas.painter());
}

} // namespace zq
