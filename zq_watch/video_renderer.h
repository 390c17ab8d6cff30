#pragma once

#include <QImage>
#include <QObject>

namespace zq {

// Where one picture of a call or a player arrives: the newest decoded frame, announced with changed().
// Frames are handed in on the UI thread only.
class VideoRenderer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    QImage frame() const { return _frame; }
    bool hasFrame() const { return !_frame.isNull(); }
    // Counts every frame shown, so a test or a statistic can tell that pictures still arrive.
    quint64 frames() const { return _count; }

    void show(const QImage &frame);
    // Shows nothing from now on.
    void clear();

signals:
    void changed();

private:
    QImage _frame;
    quint64 _count = 0;
};

// How a view paints its renderer: covering its box (cropped) or fitted inside it on black.
enum class VideoFit { cover, contain };

// What a screen needs to draw one picture of the call or the player.
struct VideoView {
    VideoRenderer *renderer = nullptr;
    VideoFit fit = VideoFit::contain;
    bool mirrored = false;
};

} // namespace zq
