/*
 * Draws a renderer's latest frame and repaints at each change it signals; the frame is read anew
 * at every paint, so none is kept here.
 */
#include "zq_media/views/video_frame_view.h"

#include <QPainter>

namespace zq {

VideoFrameView::VideoFrameView(const VideoView &view, QWidget *parent)
    : QWidget(parent), _renderer(view.renderer), _fit(view.fit), _mirrored(view.mirrored)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (_renderer)
        connect(_renderer, &VideoRenderer::changed, this, qOverload<>(&QWidget::update));
}

QRectF VideoFrameView::placement(QSizeF frame, QSizeF box, VideoFit fit)
{
    if (frame.isEmpty() || box.isEmpty())
        return {};
    // A 1600×900 frame in a 400×400 box becomes 400×225 at (0, 87.5) when contained, and about
    // 711×400 at x = -155.6 when covering.
    const QSizeF size = frame.scaled(box, fit == VideoFit::contain ? Qt::KeepAspectRatio : Qt::KeepAspectRatioByExpanding);
    return QRectF(QPointF((box.width() - size.width()) / 2, (box.height() - size.height()) / 2), size);
}

void VideoFrameView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!_renderer || !_renderer->hasFrame())
        return;
    const QImage frame = _renderer->frame();
    const QRectF target = placement(frame.size(), size(), _fit);
    painter.setClipRect(rect());
    if (_mirrored) {
        // Flipping alone would send the picture to negative x, so the origin first moves to the
        // right edge: x lands at width - x.
        painter.translate(width(), 0);
        painter.scale(-1, 1);
    }
    // Low filter quality: a moving picture hides it and it costs little.
    painter.drawImage(target, frame);
}

} // namespace zq
