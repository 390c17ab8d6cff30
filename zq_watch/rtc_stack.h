#pragma once

#include "zq_watch/screen_choice.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace zq {

class VideoRenderer;

// What the call needs of a WebRTC implementation: peer connections with transceivers, one
// replaceable source and limits per video sender, local capture, desktop sources and statistics.
// Every operation and every handler runs on the UI thread; failures are exceptions.

enum class MediaKind { audio, video };

// The states a peer connection passes through, as the stack reports them.
enum class RtcState { fresh, connecting, connected, disconnected, failed, closed };

struct SessionDescription {
    QString type; // "offer" or "answer"
    QString sdp;
};

struct IceCandidate {
    QString line;
    std::optional<QString> mid;
    std::optional<int> index;
};

// The user declined in the desktop's own sharing dialog: nothing is shared, and nothing needs saying.
class CaptureDeclined : public std::exception {
public:
    const char *what() const noexcept override { return "the user declined to share"; }
};

// The limits of the outgoing video.
struct VideoLimits {
    int maxBitrate = 0; // bit/s
    int maxFramerate = 0;
    bool keepFramerate = false; // give up resolution before frame rate
};

// One local capture: the microphone, the camera, or a shared screen or window.
class RtcTrack {
public:
    virtual ~RtcTrack() = default;
    virtual MediaKind kind() const = 0;
    // A disabled microphone sends silence; the track and the connections stay.
    virtual void setEnabled(bool on) = 0;
    virtual void stop() = 0;
    // The local preview of a video track; none stops it.
    virtual void render(VideoRenderer *renderer) = 0;
};

class RtcSender {
public:
    virtual ~RtcSender() = default;
    // Swaps what this sender sends without renegotiating; none sends no frames.
    virtual void replaceTrack(RtcTrack *track) = 0;
    // False when the sender has no encoding to limit yet.
    virtual bool hasEncodings() const = 0;
    virtual void setLimits(const VideoLimits &limits) = 0;
};

class RtcTransceiver {
public:
    virtual ~RtcTransceiver() = default;
    // The kind of the receiver's track.
    virtual MediaKind kind() const = 0;
    virtual void setSendReceive() = 0;
    virtual RtcSender *sender() = 0;
};

class RtcConnection {
public:
    struct Handlers {
        std::function<void(const IceCandidate &)> candidate;
        std::function<void(MediaKind)> track;
        std::function<void(RtcState)> state;
    };

    virtual ~RtcConnection() = default;
    virtual void setHandlers(Handlers handlers) = 0;

    // A send-and-receive transceiver; its sender carries `track` (or nothing).
    virtual RtcTransceiver *addTransceiver(MediaKind kind, RtcTrack *track) = 0;
    virtual QList<RtcTransceiver *> transceivers() = 0;

    virtual QCoro::Task<SessionDescription> createOffer() = 0;
    virtual QCoro::Task<SessionDescription> createAnswer() = 0;
    virtual QCoro::Task<void> setLocalDescription(SessionDescription description) = 0;
    virtual QCoro::Task<void> setRemoteDescription(SessionDescription description) = 0;
    virtual QCoro::Task<void> addCandidate(IceCandidate candidate) = 0;

    // Where the member's incoming picture goes; none detaches it.
    virtual void renderRemote(VideoRenderer *renderer) = 0;
    // The loudness of the incoming voice, 0 to 1; none before any sound arrived.
    virtual QCoro::Task<std::optional<double>> audioLevel() = 0;
    virtual void close() = 0;
};

class RtcStack {
public:
    virtual ~RtcStack() = default;

    // A peer connection with the relay's ICE server entries; the other side receives this side's
    // tracks under `streamId`.
    virtual std::unique_ptr<RtcConnection> connection(const QList<QVariantMap> &iceServers, const QString &streamId) = 0;

    // Microphone with echo cancellation, noise suppression and gain control.
    virtual QCoro::Task<std::unique_ptr<RtcTrack>> openMicrophone() = 0;
    // Camera at 640 × 360, 24 frames a second.
    virtual QCoro::Task<std::unique_ptr<RtcTrack>> openCamera() = 0;
    // A screen or window by its source identifier, at most 1920 × 1080 and 20 frames a second;
    // none when the source gives no picture. Raises CaptureDeclined when the user declined in the
    // desktop's own dialog.
    virtual QCoro::Task<std::unique_ptr<RtcTrack>> openScreen(QString sourceId) = 0;
    // Screens and windows, with thumbnails of 320 × 180, in the stack's order.
    virtual QCoro::Task<QList<ScreenChoice>> screens() = 0;
};

} // namespace zq
