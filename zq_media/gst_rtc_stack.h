#pragma once

#include "zq_media/gst_rtc_settings.h"
#include "zq_watch/rtc_stack.h"

#include <QObject>

#include <memory>

namespace zq {

class ScreenCastPortal;

// The call's WebRTC stack on GStreamer: one pipeline for the whole call with one encoder per source,
// shared by every peer connection (a webrtcbin each), so a four-person call encodes the camera once.
// GStreamer calls back on its own streaming threads; every callback only hands its data to the UI
// loop.
class GstRtcStack : public QObject, public RtcStack {
    Q_OBJECT
public:
    // `portal` shares screens where the desktop captures (a Wayland session); none: only X11.
    explicit GstRtcStack(GstRtcSettings settings, ScreenCastPortal *portal = nullptr, QObject *parent = nullptr);
    ~GstRtcStack() override;

    std::unique_ptr<RtcConnection> connection(const QList<QVariantMap> &iceServers, const QString &streamId) override;
    QCoro::Task<std::unique_ptr<RtcTrack>> openMicrophone() override;
    QCoro::Task<std::unique_ptr<RtcTrack>> openCamera() override;
    QCoro::Task<std::unique_ptr<RtcTrack>> openScreen(QString sourceId) override;
    QCoro::Task<QList<ScreenChoice>> screens() override;

    // What the shared video encoder is set to now (bit/s, frames a second); zero without a pipeline.
    int encoderBitrate() const;
    int encoderFramerate() const;
    // Bytes of outgoing video the encoder has produced so far.
    quint64 videoBytesSent() const;
    // The loudest sample of the last sound the speaker was given, 0 to 1.
    double speakerPeak() const;
    // Whether the call's pipeline stands (something is captured or connected).
    bool running() const;

    struct Media;

private:
    std::shared_ptr<Media> _media();

    QCoro::Task<std::unique_ptr<RtcTrack>> _openDesktopShare(QString sourceId);
    QCoro::Task<QList<ScreenChoice>> _desktopKinds();

    GstRtcSettings _settings;
    ScreenCastPortal *_portal = nullptr;
    std::weak_ptr<Media> _current;
    int _serial = 0;
};

} // namespace zq
