#pragma once

#include "zq_watch/video_renderer.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace zq {

// One picture of the call or the player, repainted as its frames arrive: covering its box or
// fitted inside it on black, mirrored when the view says so.
class VideoPicture : public QWidget {
    Q_OBJECT
public:
    explicit VideoPicture(QWidget *parent = nullptr);

    void setView(std::optional<VideoView> view);
    // Covers the box whatever the view asks (the cams' square tiles).
    void setCover(bool cover);
    bool hasFrame() const { return _renderer && _renderer->hasFrame(); }

    // Paints the newest frame of `view` into `box`; false when there is none yet.
    static bool paint(QPainter &painter, const QRectF &box, const VideoView &view, bool cover);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<VideoRenderer> _renderer;
    VideoView _view;
    bool _cover = false;
    QMetaObject::Connection _frames;
};

} // namespace zq
