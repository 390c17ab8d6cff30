/*
 * Paints a renderer's newest frame over black and asks for a repaint whenever the renderer reports
 * a change. setView() moves that connection to the new renderer, and paintEvent() passes the
 * stored view to the static paint(), which can also draw into another widget's box.
 */
#include "app/watch/views/video_picture.h"

#include "app/watch/views/room_paint.h"
#include "zq_paint/canvas.h"

#include <QPainter>
#include <QPaintEvent>

namespace zq {

VideoPicture::VideoPicture(QWidget *parent) : QWidget(parent)
{
    // Qt does not clear an opaque widget first, so paintEvent() must cover the whole area it is
    // asked for; hence the black beneath the picture.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void VideoPicture::setView(std::optional<VideoView> view)
{
    VideoRenderer *renderer = view ? view->renderer : nullptr;
    if (renderer != _renderer) {
        disconnect(_frames);
        _renderer = renderer;
        if (renderer)
            _frames = connect(renderer, &VideoRenderer::changed, this, qOverload<>(&QWidget::update));
    }
    _view = view.value_or(VideoView{});
    update();
}

void VideoPicture::setCover(bool cover)
{
    _cover = cover;
    update();
}

bool VideoPicture::paint(QPainter &painter, const QRectF &box, const VideoView &view, bool cover)
{
    if (!view.renderer || !view.renderer->hasFrame())
        return false;
    const QImage frame = view.renderer->frame();
    QSizeF size = frame.size();
    // A 1600x900 frame in a 400x400 box becomes about 711x400 when covering, with the sides
    // clipped, and 400x225 when fitted.
    size.scale(box.size(), cover || view.fit == VideoFit::cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    QRectF target(QPointF(), size);
    target.moveCenter(box.center());
    painter.save();
    painter.setClipRect(box, Qt::IntersectClip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Flips about the box's centre: in a box from 100 to 300, x = 120 lands at 2 * 200 - 120 =
    // 280.
    if (view.mirrored) {
        painter.translate(box.center().x() * 2, 0);
        painter.scale(-1, 1);
    }
    drawImageInBands(painter, target, frame);
    painter.restore();
    return true;
}

void VideoPicture::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    for (const QRect &area : event->region())
        fillInBands(painter, area, Qt::black);
    // The QPointer turns null when the renderer is destroyed, which keeps paint() from using a
    // view of it.
    if (_renderer)
        paint(painter, rect(), _view, _cover);
}

} // namespace zq
