#pragma once

#include "app/watch/views/couch_services.h"
#include "zq_motion/frame_source.h"

#include <QWidget>

#include <optional>

class QLabel;

namespace zq {

class WatchRoom;

// The row under the stage: play and pause, the skips, the time line, the six reactions, the
// microphone, the camera, screen sharing and floating the call. It wraps onto more lines when
// narrow and keeps its order. The slider seeks once, on release.
class WatchControls : public QWidget {
    Q_OBJECT
public:
    WatchControls(CouchServices services, WatchRoom &room, QWidget *parent = nullptr);
    ~WatchControls() override;

    void refresh();

    // The slider's value while the user drags it, in milliseconds.
    const std::optional<double> &dragValue() const { return _drag; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

private:
    class RoundButton;
    class ReactionButton;
    class TimeSlider;
    void _dragged(double value);
    void _released();
    double _maximum() const;
    double _value() const;

    CouchServices _services;
    WatchRoom &_room;
    std::optional<double> _drag;
    RoundButton *_play;
    RoundButton *_back;
    RoundButton *_forward;
    TimeSlider *_slider;
    QLabel *_now;
    QLabel *_total;
    RoundButton *_mic;
    RoundButton *_cam;
    RoundButton *_share;
    RoundButton *_float;
};

} // namespace zq
