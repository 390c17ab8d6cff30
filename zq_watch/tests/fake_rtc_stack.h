#pragma once

// An RtcStack that records what the call does and lets a test play the other side's part.

#include "zq_watch/completion.h"
#include "zq_watch/rtc_stack.h"
#include "zq_watch/video_renderer.h"

#include <QStringList>

#include <memory>
#include <stdexcept>
#include <vector>

namespace zq::testing {

class FakeTrack : public RtcTrack {
public:
    FakeTrack(MediaKind kind, QString name, QStringList *log) : _kind(kind), name(std::move(name)), _log(log) {}
    MediaKind kind() const override { return _kind; }
    void setEnabled(bool on) override { enabled = on; }
    void stop() override
    {
        stopped = true;
        _log->append(QStringLiteral("stop ") + name);
    }
    void render(VideoRenderer *renderer) override
    {
        // One colour, never a new image's unset bytes: the pictures of a tile repeat.
        if (renderer) {
            QImage picture(4, 4, QImage::Format_RGB32);
            picture.fill(QColor(70, 110, 160));
            renderer->show(picture);
        }
        preview = renderer;
    }

    MediaKind _kind;
    QString name;
    QStringList *_log;
    bool enabled = true;
    bool stopped = false;
    VideoRenderer *preview = nullptr;
};

class FakeSender : public RtcSender {
public:
    void replaceTrack(RtcTrack *newTrack) override
    {
        track = newTrack;
        ++swaps;
    }
    bool hasEncodings() const override { return encodings; }
    void setLimits(const VideoLimits &newLimits) override { limits = newLimits; }

    QString trackName() const { return track ? static_cast<FakeTrack *>(track)->name : QStringLiteral("none"); }

    RtcTrack *track = nullptr;
    int swaps = 0;
    bool encodings = true;
    std::optional<VideoLimits> limits;
};

class FakeTransceiver : public RtcTransceiver {
public:
    explicit FakeTransceiver(MediaKind kind) : _kind(kind) {}
    MediaKind kind() const override { return _kind; }
    void setSendReceive() override { sendReceive = true; }
    RtcSender *sender() override { return &fakeSender; }

    MediaKind _kind;
    bool sendReceive = false;
    FakeSender fakeSender;
};

class FakeConnection : public RtcConnection {
public:
    explicit FakeConnection(int number) : number(number) {}

    void setHandlers(Handlers newHandlers) override { handlers = std::move(newHandlers); }
    RtcTransceiver *addTransceiver(MediaKind kind, RtcTrack *track) override
    {
        auto transceiver = std::make_unique<FakeTransceiver>(kind);
        transceiver->sendReceive = true;
        transceiver->fakeSender.track = track;
        list.push_back(std::move(transceiver));
        return list.back().get();
    }
    QList<RtcTransceiver *> transceivers() override
    {
        QList<RtcTransceiver *> all;
        for (auto &transceiver : list)
            all.append(transceiver.get());
        return all;
    }
    QCoro::Task<SessionDescription> createOffer() override
    {
        log.append(QStringLiteral("offer"));
        co_return SessionDescription{QStringLiteral("offer"), QStringLiteral("sdp-offer-%1").arg(number)};
    }
    QCoro::Task<SessionDescription> createAnswer() override
    {
        log.append(QStringLiteral("answer"));
        co_return SessionDescription{QStringLiteral("answer"), QStringLiteral("sdp-answer-%1").arg(number)};
    }
    QCoro::Task<void> setLocalDescription(SessionDescription description) override
    {
        log.append(QStringLiteral("local ") + description.type);
        co_return;
    }
    QCoro::Task<void> setRemoteDescription(SessionDescription description) override
    {
        log.append(QStringLiteral("remote ") + description.type + QLatin1Char(' ') + description.sdp);
        if (holdRemote)
            co_await *holdRemote;
        // The answering side learns the offer's media lines.
        if (list.empty()) {
            list.push_back(std::make_unique<FakeTransceiver>(MediaKind::audio));
            list.push_back(std::make_unique<FakeTransceiver>(MediaKind::video));
        }
    }
    QCoro::Task<void> addCandidate(IceCandidate candidate) override
    {
        if (candidate.line == QLatin1String("bad"))
            throw std::runtime_error("bad candidate");
        log.append(QStringLiteral("candidate ") + candidate.line);
        candidates.push_back(candidate);
        co_return;
    }
    void renderRemote(VideoRenderer *renderer) override { remote = renderer; }
    QCoro::Task<std::optional<double>> audioLevel() override
    {
        if (statsFail)
            throw std::runtime_error("no statistics");
        co_return level;
    }
    void close() override { closed = true; }

    FakeSender *videoSender()
    {
        for (auto &transceiver : list) {
            if (transceiver->kind() == MediaKind::video)
                return &transceiver->fakeSender;
        }
        return nullptr;
    }
    FakeSender *audioSender()
    {
        for (auto &transceiver : list) {
            if (transceiver->kind() == MediaKind::audio)
                return &transceiver->fakeSender;
        }
        return nullptr;
    }

    int number;
    Handlers handlers;
    std::vector<std::unique_ptr<FakeTransceiver>> list;
    QStringList log;
    std::vector<IceCandidate> candidates;
    VideoRenderer *remote = nullptr;
    std::optional<double> level;
    bool statsFail = false;
    bool closed = false;
    bool released = false;
    Completion *holdRemote = nullptr;
    QList<QVariantMap> iceServers;
    QString streamId;
};

// What the call owns: a handle on a connection the stack keeps, so a test reads it after the call let go.
class FakeConnectionHandle : public RtcConnection {
public:
    explicit FakeConnectionHandle(std::shared_ptr<FakeConnection> real) : _real(std::move(real)) {}
    ~FakeConnectionHandle() override { _real->released = true; }
    void setHandlers(Handlers handlers) override { _real->setHandlers(std::move(handlers)); }
    RtcTransceiver *addTransceiver(MediaKind kind, RtcTrack *track) override { return _real->addTransceiver(kind, track); }
    QList<RtcTransceiver *> transceivers() override { return _real->transceivers(); }
    QCoro::Task<SessionDescription> createOffer() override { return _real->createOffer(); }
    QCoro::Task<SessionDescription> createAnswer() override { return _real->createAnswer(); }
    QCoro::Task<void> setLocalDescription(SessionDescription d) override { return _real->setLocalDescription(std::move(d)); }
    QCoro::Task<void> setRemoteDescription(SessionDescription d) override { return _real->setRemoteDescription(std::move(d)); }
    QCoro::Task<void> addCandidate(IceCandidate c) override { return _real->addCandidate(std::move(c)); }
    void renderRemote(VideoRenderer *renderer) override { _real->renderRemote(renderer); }
    QCoro::Task<std::optional<double>> audioLevel() override { return _real->audioLevel(); }
    void close() override { _real->close(); }

private:
    std::shared_ptr<FakeConnection> _real;
};

class FakeRtcStack : public RtcStack {
public:
    std::unique_ptr<RtcConnection> connection(const QList<QVariantMap> &servers, const QString &stream) override
    {
        auto made = std::make_shared<FakeConnection>(static_cast<int>(connections.size()) + 1);
        made->iceServers = servers;
        made->streamId = stream;
        made->holdRemote = holdRemote;
        kept.push_back(made);
        connections.push_back(made.get());
        return std::make_unique<FakeConnectionHandle>(made);
    }
    QCoro::Task<std::unique_ptr<RtcTrack>> openMicrophone() override
    {
        if (!microphoneWorks)
            throw std::runtime_error("no microphone");
        auto track = std::make_unique<FakeTrack>(MediaKind::audio, QStringLiteral("microphone"), &log);
        microphone = track.get();
        co_return track;
    }
    QCoro::Task<std::unique_ptr<RtcTrack>> openCamera() override
    {
        if (!cameraWorks)
            throw std::runtime_error("no camera");
        auto track = std::make_unique<FakeTrack>(MediaKind::video, QStringLiteral("camera%1").arg(++cameras), &log);
        co_return track;
    }
    QCoro::Task<std::unique_ptr<RtcTrack>> openScreen(QString sourceId) override
    {
        if (screenRefused)
            throw std::runtime_error("refused");
        if (screenDeclined)
            throw CaptureDeclined();
        if (sourceId == QLatin1String("blank"))
            co_return std::unique_ptr<RtcTrack>();
        co_return std::make_unique<FakeTrack>(MediaKind::video, QStringLiteral("screen ") + sourceId, &log);
    }
    QCoro::Task<QList<ScreenChoice>> screens() override
    {
        if (screensFail)
            throw std::runtime_error("no sources");
        co_return sources;
    }

    FakeConnection *last() const { return connections.empty() ? nullptr : connections.back(); }

    // Connections stay readable after the call dropped them: the test keeps what it was given.
    std::vector<FakeConnection *> connections;
    std::vector<std::shared_ptr<FakeConnection>> kept;
    FakeTrack *microphone = nullptr;
    int cameras = 0;
    bool microphoneWorks = true;
    bool cameraWorks = true;
    bool screenRefused = false;
    // The user declines in the desktop's own dialog.
    bool screenDeclined = false;
    bool screensFail = false;
    QList<ScreenChoice> sources;
    QStringList log;
    // Handed to the next connections: their setRemoteDescription waits for it.
    Completion *holdRemote = nullptr;
};

} // namespace zq::testing
