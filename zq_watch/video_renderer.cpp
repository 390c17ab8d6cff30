/*
 * Each shown frame replaces the last; clearing signals only if one was held.
 */
#include "zq_watch/video_renderer.h"

namespace zq {

void VideoRenderer::show(const QImage &frame)
{
    _frame = frame;
    ++_count;
    emit changed();
}

void VideoRenderer::clear()
{
    if (_frame.isNull())
        return;
    _frame = QImage();
    emit changed();
}

} // namespace zq
