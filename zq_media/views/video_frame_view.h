#pragma once

#include "zq_watch/video_renderer.h"

#include <QPointer>
#include <QWidget>

namespace zq {

// Paints the newest frame of a renderer on black: fitted inside (letterboxed) or covering the box,
// mirrored for one's own camera.
class VideoFrameView : public QWidget {
    Q_OBJECT
public:
    explicit VideoFrameView(const VideoView &view, QWidget *parent = nullptr);

    // Where the frame lands inside a box of `box` size; it may reach outside when covering.
    static QRectF placement(QSizeF frame, QSizeF box, VideoFit fit);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<VideoRenderer> _renderer;
    VideoFit _fit;
    bool _mirrored;
};

} // namespace zq
