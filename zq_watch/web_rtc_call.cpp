/*
 * Runs the audio and video call with one connection for each other member, all fed from the same
 * local microphone, camera and screen tracks. meet() and handle() put their steps in a queue for
 * the member, and the steps wait until start() has settled the devices and ICE servers. One side
 * sends an offer, the other answers, and candidates that come too early are held back until the
 * remote description is set. Offers, answers and candidates leave through _send(). A failed
 * connection is rebuilt a few times by the calling side, and close() takes everything down.
 */
#include "zq_watch/web_rtc_call.h"

#include "zq_core/failure_text.h"
#include "zq_core/platform_words.h"
#include "zq_core/timers.h"
#include "zq_watch/messages.h"
#include "zq_watch/watch_log.h"

#include <QJsonValue>

#include <algorithm>

namespace zq {

namespace {

const QString nothingToShare = QStringLiteral("Nothing to share was found.");
const QString allowRecording = PlatformWords::current().allowScreenSharing;

constexpr VideoLimits cameraLimits{600'000, 24, false};
constexpr VideoLimits sharingLimits{2'500'000, 20, true};

// A member may send candidates without ever offering: keep the newest few only.
void keepBounded(std::deque<IceCandidate> &list, IceCandidate candidate)
{
    // The new candidate goes in first and the oldest fall out at the front, so a full list stays
    // at the limit and holds the newest.
    list.push_back(std::move(candidate));
    while (list.size() > static_cast<size_t>(WebRtcCall::candidateLimit))
        list.pop_front();
}

// The candidate of an "ice" payload; none when "c" is not a string.
std::optional<IceCandidate> candidateOf(const QJsonObject &payload)
{
    const QJsonValue line = payload.value(QLatin1String("c"));
    if (!line.isString())
        return std::nullopt;
    IceCandidate candidate{line.toString(), std::nullopt, std::nullopt};
    const QJsonValue mid = payload.value(QLatin1String("mid"));
    if (mid.isString())
        candidate.mid = mid.toString();
    const QJsonValue index = payload.value(QLatin1String("i"));
    if (index.isDouble()) {
        const double value = index.toDouble();
        // The range is tested before the cast, because converting a double that does not fit into
        // an int is undefined. A value outside 0 to 1000 leaves the index empty but keeps the
        // candidate; 2.7 becomes 2.
        if (value >= 0 && value <= 1000)
            candidate.index = static_cast<int>(value);
    }
    return candidate;
}

SessionDescription descriptionOf(const QJsonObject &payload, const QString &kind)
{
    // A payload without a textual type takes the kind of the message as its type. A missing "sdp"
    // becomes an empty string and is left for the connection to reject.
    const QJsonValue type = payload.value(QLatin1String("type"));
    return {type.isString() ? type.toString() : kind, payload.value(QLatin1String("sdp")).toString()};
}

QJsonObject descriptionPayload(const QString &kind, const SessionDescription &description)
{
    return {{QStringLiteral("k"), kind}, {QStringLiteral("sdp"), description.sdp}, {QStringLiteral("type"), description.type}};
}

} // namespace

WebRtcCall::WebRtcCall(QString me, RtcStack *stack, Timers *timers, QObject *parent)
    : QObject(parent), _me(std::move(me)), _stack(stack), _timers(timers), _selfRenderer(std::make_unique<VideoRenderer>())
{
}

WebRtcCall::~WebRtcCall()
{
    // Ended before the connections close, so handlers that fire during the closing see a dead
    // token and do not touch this object.
    _lifetime.end();
    for (auto &[member, record] : _peers) {
        if (record->connection)
            record->connection->close();
    }
}

QStringList WebRtcCall::members() const
{
    // Returns a copy, which lets close() go through the members while forget() erases them from
    // the map.
    QStringList list;
    for (const auto &entry : _peers)
        list.append(entry.first);
    return list;
}

void WebRtcCall::_send(const QString &member, const QJsonObject &payload)
{
    // Without a signal function the payload is dropped; the room clears the function when it
    // leaves.
    if (_signal)
        _signal(member, payload);
}

RtcTrack *WebRtcCall::_outgoingVideo() const
{
    // The screen goes before the camera, as both share one video sender per member. Null means
    // that there is no video to send.
    return _screen ? _screen.get() : _camera.get();
}

QCoro::Task<bool> WebRtcCall::start(bool camera, QList<QVariantMap> iceServers)
{
    const LifetimeGuard::Token alive = _lifetime.token();
    _iceServers = std::move(iceServers);
    _rendererReady = true;
    // False tells that a wanted device is missing, but the call goes on: the other members can
    // still be seen and heard.
    bool result = true;
    try {
        _microphone = co_await _stack->openMicrophone();
        if (!alive.alive())
            co_return false;
        _micOn = _microphone != nullptr;
        if (!_microphone) {
            qCWarning(zqWatch) << "call: no microphone to open";
            result = false;
        }
    } catch (...) {
        if (!alive.alive())
            co_return false;
        qCWarning(zqWatch).noquote() << "call: the microphone did not open:" << failureText();
        _micOn = false;
        result = false;
    }
    if (camera && !co_await _cameraOn())
        result = false;
    if (!alive.alive())
        co_return false;
    // Releases the steps queued in _serial(). They had to wait, since connections built earlier
    // would lack the ICE servers and the local tracks.
    _started->finish();
    emit changed();
    co_return result;
}

QCoro::Task<void> WebRtcCall::_serial(QString member, std::function<QCoro::Task<void>()> task)
{
    const LifetimeGuard::Token alive = _lifetime.token();
    // Makes the steps of one member run one after the other: a call takes the last completion in
    // the queue, puts its own in that place and waits for the one before. If an offer is followed
    // by two candidates, the first candidate waits for the offer and the second for the first.
    // Other members have queues of their own and are not held up.
    std::shared_ptr<Completion> previous = _queues[member];
    auto mine = std::make_shared<Completion>();
    _queues[member] = mine;
    std::shared_ptr<Completion> started = _started;
    if (previous)
        co_await *previous;
    if (alive.alive() && !_closed) {
        co_await *started;
        if (alive.alive() && !_closed) {
            try {
                // The task lives in this coroutine's frame until the step ends, so what a
                // coroutine lambda captured stays valid across its waits.
                co_await task();
            } catch (...) {
                // A failed step of one member's signalling must not stop the next ones.
                qCWarning(zqWatch).noquote() << "call: a signalling step failed:" << failureText();
            }
        }
    }
    // Reached also when the step was skipped or failed, or the steps behind it would wait for
    // ever. It uses only a local pointer, so it may run after the call object is gone.
    mine->finish();
}

QCoro::Task<void> WebRtcCall::meet(const QString &member)
{
    return _serial(member, [this, member]() { return _meet(member); });
}

QCoro::Task<void> WebRtcCall::handle(const QString &member, const QJsonObject &payload)
{
    // A candidate for a member without a connection is stored at once, not when its turn in the
    // queue comes. _connection() can then take it over as soon as the connection is made.
    if (payload.value(QLatin1String("k")).toString() == QLatin1String("ice") && !_peers.contains(member)) {
        if (auto candidate = candidateOf(payload))
            keepBounded(_early[member], std::move(*candidate));
    }
    return _serial(member, [this, member, payload]() { return _handle(member, payload); });
}

std::shared_ptr<WebRtcCall::Peer> WebRtcCall::_connection(const QString &member)
{
    auto record = std::make_shared<Peer>();
    record->connection = _stack->connection(_iceServers, QStringLiteral("zq-") + _me);
    record->renderer = std::make_unique<VideoRenderer>();
    // The record owns the connection and the connection holds these handlers, so a shared pointer
    // in them would form a circle and nothing would be freed. The weak one also lets _onTrack()
    // and _onState() recognise a connection that has been replaced.
    const std::weak_ptr<Peer> weak = record;
    const LifetimeGuard::Token alive = _lifetime.token();
    record->connection->setHandlers({
        [this, alive, member](const IceCandidate &candidate) {
            if (!alive.alive() || candidate.line.isEmpty())
                return;
            QJsonObject payload{{QStringLiteral("k"), QStringLiteral("ice")}, {QStringLiteral("c"), candidate.line}};
            // A missing value is sent as JSON null, which candidateOf() reads as absent on the
            // other side.
            payload.insert(QStringLiteral("mid"), candidate.mid ? QJsonValue(*candidate.mid) : QJsonValue());
            payload.insert(QStringLiteral("i"), candidate.index ? QJsonValue(*candidate.index) : QJsonValue());
            _send(member, payload);
        },
        [this, alive, member, weak](MediaKind kind) {
            if (alive.alive())
                _onTrack(member, weak, kind);
        },
        [this, alive, member, weak](RtcState state) {
            if (alive.alive())
                _onState(member, weak, state);
        },
    });
    // Registered before the early candidates move over. From here on handle() finds the member and
    // stores nothing in _early, so the early list can be removed.
    _peers[member] = record;
    if (auto early = _early.find(member); early != _early.end()) {
        for (IceCandidate &candidate : early->second)
            keepBounded(record->pending, std::move(candidate));
        _early.erase(early);
    }
    return record;
}

QCoro::Task<void> WebRtcCall::_meet(QString member)
{
    // shouldCall() decides whether this side makes the offer. If it does not, nothing is built
    // here and the connection comes about in _handle() when the member's offer arrives.
    if (_closed || member == _me || _peers.contains(member) || !shouldCall(_me, member))
        co_return;
    const LifetimeGuard::Token alive = _lifetime.token();
    std::shared_ptr<Peer> record = _connection(member);
    // Both transceivers are added even if there is no track to send. The offer then covers audio
    // and video from the start, and a camera or screen switched on later only needs its track put
    // into the sender.
    record->connection->addTransceiver(MediaKind::audio, _microphone.get());
    RtcTransceiver *video = record->connection->addTransceiver(MediaKind::video, _outgoingVideo());
    record->videoSender = video ? video->sender() : nullptr;
    _tune(*record);
    const SessionDescription offer = co_await record->connection->createOffer();
    if (!alive.alive())
        co_return;
    co_await record->connection->setLocalDescription(offer);
    if (!alive.alive())
        co_return;
    _send(member, descriptionPayload(QStringLiteral("offer"), offer));
}

QCoro::Task<void> WebRtcCall::_handle(QString member, QJsonObject payload)
{
    if (_closed)
        co_return;
    const LifetimeGuard::Token alive = _lifetime.token();
    const QString kind = payload.value(QLatin1String("k")).toString();
    if (kind == QLatin1String("offer")) {
        // An offer from a member who already has a connection means they are starting afresh, for
        // instance after a failure. The old connection is dropped, as its state does not fit the
        // new offer.
        if (_peers.contains(member)) {
            co_await forget(member);
            if (!alive.alive())
                co_return;
        }
        std::shared_ptr<Peer> record = _connection(member);
        co_await record->connection->setRemoteDescription(descriptionOf(payload, kind));
        if (!alive.alive())
            co_return;
        record->remoteSet = true;
        // Applying the offer has created the transceivers. They are set to both directions before
        // the answer is made, so that the answer also promises our own audio and video.
        for (RtcTransceiver *transceiver : record->connection->transceivers()) {
            transceiver->setSendReceive();
            RtcSender *sender = transceiver->sender();
            if (!sender)
                continue;
            if (transceiver->kind() == MediaKind::audio) {
                if (_microphone)
                    sender->replaceTrack(_microphone.get());
            } else {
                record->videoSender = sender;
                if (RtcTrack *track = _outgoingVideo())
                    sender->replaceTrack(track);
            }
        }
        _tune(*record);
        const SessionDescription answer = co_await record->connection->createAnswer();
        if (!alive.alive())
            co_return;
        co_await record->connection->setLocalDescription(answer);
        if (!alive.alive())
            co_return;
        _send(member, descriptionPayload(QStringLiteral("answer"), answer));
        // Candidates can be added only after the remote description, so those held back are handed
        // over now.
        co_await _flush(record);
    } else if (kind == QLatin1String("answer")) {
        const auto found = _peers.find(member);
        // Only the first answer to an offer counts; one without a connection, or for a connection
        // that already has its remote description, is ignored.
        if (found == _peers.end() || found->second->remoteSet)
            co_return;
        std::shared_ptr<Peer> record = found->second;
        co_await record->connection->setRemoteDescription(descriptionOf(payload, kind));
        if (!alive.alive())
            co_return;
        record->remoteSet = true;
        co_await _flush(record);
    } else if (kind == QLatin1String("ice")) {
        const auto found = _peers.find(member);
        const std::optional<IceCandidate> candidate = candidateOf(payload);
        if (found == _peers.end() || !candidate)
            co_return;
        std::shared_ptr<Peer> record = found->second;
        // A candidate stored early by handle() reaches this step a second time through the queue.
        // If it still waits in the pending list, it is not added again.
        const bool waiting = std::any_of(record->pending.begin(), record->pending.end(),
                                         [&](const IceCandidate &other) { return other.line == candidate->line; });
        if (waiting)
            co_return;
        if (record->remoteSet) {
            try {
                co_await record->connection->addCandidate(*candidate);
            } catch (...) {
                // A candidate the connection cannot use is simply left out.
            }
        } else {
            keepBounded(record->pending, *candidate);
        }
    }
}

QCoro::Task<void> WebRtcCall::_flush(std::shared_ptr<Peer> record)
{
    const LifetimeGuard::Token alive = _lifetime.token();
    // The list is moved out before the first wait, so candidates stored in the record meanwhile
    // cannot disturb the loop. One that is refused is skipped and the rest still go in.
    std::deque<IceCandidate> pending = std::move(record->pending);
    record->pending.clear();
    for (const IceCandidate &candidate : pending) {
        try {
            co_await record->connection->addCandidate(candidate);
        } catch (...) {
        }
        if (!alive.alive())
            co_return;
    }
}

void WebRtcCall::_onTrack(const QString &member, const std::weak_ptr<Peer> &weak, MediaKind kind)
{
    const std::shared_ptr<Peer> record = weak.lock();
    if (kind != MediaKind::video || !record)
        return;
    // viewOf() and screenOf() offer a picture only once this is set. The renderer is connected
    // only if the record is still the member's current one.
    record->hasVideo = true;
    const auto current = _peers.find(member);
    if (current != _peers.end() && current->second == record)
        record->connection->renderRemote(record->renderer.get());
    emit changed();
}

void WebRtcCall::_onState(const QString &member, const std::weak_ptr<Peer> &weak, RtcState state)
{
    const std::shared_ptr<Peer> record = weak.lock();
    const auto current = _peers.find(member);
    // A connection that was replaced or forgotten speaks for nobody any more.
    if (!record || current == _peers.end() || current->second != record)
        return;
    if (state == RtcState::connected) {
        if (record->link != CallLink::connected)
            qCInfo(zqWatch) << "call: connected to a member";
        record->link = CallLink::connected;
        // A connection that works wipes the count, so a later failure gets all its retries again.
        // forget() does not reset the count, which is why it grows over several rebuilt
        // connections.
        _retries.erase(member);
        _failed.remove(member);
    } else if (state == RtcState::failed) {
        record->link = CallLink::failed;
    }
    emit changed();
    if (state != RtcState::failed || _closed)
        return;
    // The first three failures are retried after 2, 4 and 6 seconds, as the delay below is the
    // count times two. The fourth marks the member as failed and ends the attempts.
    const int count = ++_retries[member];
    if (count > 3) {
        qCWarning(zqWatch, "call: the connection to a member failed %d times; giving up", count);
        _failed.insert(member);
        emit changed();
        return;
    }
    qCWarning(zqWatch, "call: the connection to a member failed; retry %d of 3", count);
    // Only the side that makes the offers rebuilds the connection. The other side waits for the
    // new offer, which _handle() accepts in place of the old connection.
    if (!shouldCall(_me, member))
        return;
    const LifetimeGuard::Token alive = _lifetime.token();
    const std::weak_ptr<Peer> failedRecord = record;
    _timers->singleShot(count * 2.0, [this, alive, member, failedRecord] {
        if (!alive.alive() || _closed)
            return;
        _serial(member, [this, member, failedRecord]() -> QCoro::Task<void> {
            // Checked again when the step runs, since a new connection may have taken the failed
            // one's place during the delay or in the queue. A record that no longer exists gives
            // null here and does not match either.
            const auto now = _peers.find(member);
            if (now == _peers.end() || now->second != failedRecord.lock())
                co_return;
            co_await forget(member);
            // Calls _meet() directly because this is already a queued step; waiting for meet()
            // would mean waiting for a step that stands behind this one.
            co_await _meet(member);
        });
    });
}

void WebRtcCall::_tune(Peer &record)
{
    if (!record.videoSender)
        return;
    try {
        // Limits are set only where the sender has encodings to put them on. The choice depends on
        // whether the screen or the camera is being sent, so sharing calls this again whenever it
        // starts or stops.
        if (record.videoSender->hasEncodings())
            record.videoSender->setLimits(sharing() ? sharingLimits : cameraLimits);
    } catch (...) {
        // The limits are a wish; the call goes on without them.
    }
}

void WebRtcCall::_showSelf()
{
    if (!_rendererReady)
        return;
    // One renderer serves both sources. The camera is taken off it before the screen is put on, so
    // the two do not draw into the same picture.
    if (_screen) {
        if (_camera)
            _camera->render(nullptr);
        _screen->render(_selfRenderer.get());
    } else if (_camera) {
        _camera->render(_selfRenderer.get());
    } else {
        _selfRenderer->clear();
    }
}

QCoro::Task<bool> WebRtcCall::_cameraOn()
{
    if (_camera)
        co_return true;
    const LifetimeGuard::Token alive = _lifetime.token();
    try {
        std::unique_ptr<RtcTrack> camera = co_await _stack->openCamera();
        if (!alive.alive())
            co_return false;
        if (!camera) {
            qCWarning(zqWatch) << "call: no camera to open";
            co_return false;
        }
        _camera = std::move(camera);
        // While sharing, the preview keeps showing what the others see.
        _showSelf();
        // During sharing the senders carry the screen and are left alone; stopSharing() puts the
        // camera into them afterwards.
        if (!_screen) {
            for (auto &[member, record] : _peers) {
                if (record->videoSender)
                    record->videoSender->replaceTrack(_camera.get());
            }
        }
        co_return true;
    } catch (...) {
        qCWarning(zqWatch).noquote() << "call: the camera did not open:" << failureText();
        co_return false;
    }
}

QCoro::Task<void> WebRtcCall::setCam(bool on)
{
    const LifetimeGuard::Token alive = _lifetime.token();
    if (on) {
        co_await _cameraOn();
        if (!alive.alive())
            co_return;
    } else if (_camera) {
        // With a screen shared, the senders do not carry the camera, so switching it off must
        // leave them untouched. Otherwise they are emptied, and the connection stays up without a
        // new offer.
        if (!_screen) {
            for (auto &[member, record] : _peers) {
                if (record->videoSender)
                    record->videoSender->replaceTrack(nullptr);
            }
        }
        _camera->render(nullptr);
        _camera->stop();
        _camera.reset();
        _showSelf();
    }
    emit changed();
}

QCoro::Task<void> WebRtcCall::setMic(bool on)
{
    _micOn = on;
    // Muting only disables the track. The device stays open and the senders keep the track, so
    // speaking again needs no signalling.
    if (_microphone)
        _microphone->setEnabled(on);
    emit changed();
    co_return;
}

QCoro::Task<std::optional<QString>> WebRtcCall::shareScreen(QString sourceId)
{
    const LifetimeGuard::Token alive = _lifetime.token();
    try {
        // The new source is opened before the old one is stopped. If the user declines or the
        // opening fails, a share that is already running goes on.
        std::unique_ptr<RtcTrack> screen = co_await _stack->openScreen(sourceId);
        if (!alive.alive())
            co_return std::nullopt;
        if (!screen || screen->kind() != MediaKind::video) {
            qCWarning(zqWatch) << "call: the chosen source gave nothing to share";
            co_return nothingToShare;
        }
        co_await stopSharing();
        if (!alive.alive())
            co_return std::nullopt;
        _screen = std::move(screen);
        _showSelf();
        for (auto &[member, record] : _peers) {
            if (record->videoSender)
                record->videoSender->replaceTrack(_screen.get());
            _tune(*record);
        }
        emit changed();
        co_return std::nullopt;
    } catch (const CaptureDeclined &) {
        qCInfo(zqWatch) << "call: sharing the screen was declined";
        // Declining is the user's own decision, so it gives no error text, just like success.
        // Other failures answer the hint about allowing screen sharing on this platform.
        co_return std::nullopt;
    } catch (...) {
        qCWarning(zqWatch).noquote() << "call: could not share the screen:" << failureText();
        co_return allowRecording;
    }
}

QCoro::Task<void> WebRtcCall::stopSharing()
{
    if (!_screen)
        co_return;
    _screen->render(nullptr);
    _screen->stop();
    // Cleared before the rest, because _showSelf() goes by this pointer and has to fall back to
    // the camera. If there is no camera either, the senders get null and send no picture.
    _screen.reset();
    for (auto &[member, record] : _peers) {
        if (record->videoSender)
            record->videoSender->replaceTrack(_camera.get());
        _tune(*record);
    }
    _showSelf();
    emit changed();
}

QCoro::Task<QList<ScreenChoice>> WebRtcCall::screens()
{
    QList<ScreenChoice> choices;
    try {
        const QList<ScreenChoice> sources = co_await _stack->screens();
        for (ScreenChoice source : sources) {
            // Screens are given a plain name unless the desktop makes the choice itself. Anything
            // else without a name is left out, since the user could not tell what it is.
            if (source.isScreen && !source.byDesktop)
                source.name = QStringLiteral("Entire screen");
            else if (source.name.trimmed().isEmpty())
                continue;
            choices.append(std::move(source));
        }
    } catch (...) {
        qCWarning(zqWatch).noquote() << "call: could not list what to share:" << failureText();
        choices.clear();
    }
    co_return choices;
}

QCoro::Task<double> WebRtcCall::friendsLoudness()
{
    // The records are copied because members can come and go during the waits; the shared pointers
    // keep the connections alive until they have been asked. No member of this object is used
    // after the first wait, so no lifetime token is needed.
    std::vector<std::shared_ptr<Peer>> records;
    for (const auto &entry : _peers)
        records.push_back(entry.second);
    double loudest = 0.0;
    for (const std::shared_ptr<Peer> &record : records) {
        try {
            // The loudest connection decides: levels of 0.01 and 0.06 give 0.06. A connection
            // without a level adds nothing, and with no connections the answer is 0.
            if (const std::optional<double> level = co_await record->connection->audioLevel())
                loudest = std::max(loudest, *level);
        } catch (...) {
            // One connection without statistics leaves the others' answer standing.
        }
    }
    co_return loudest;
}

CallLink WebRtcCall::linkTo(const QString &member) const
{
    // The mark for a member given up on goes before the record. A member without a connection yet
    // counts as connecting.
    if (_failed.contains(member))
        return CallLink::failed;
    const auto found = _peers.find(member);
    return found == _peers.end() ? CallLink::connecting : found->second->link;
}

std::optional<VideoView> WebRtcCall::viewOf(const QString &member) const
{
    const auto found = _peers.find(member);
    if (found == _peers.end() || !found->second->hasVideo)
        return std::nullopt;
    return VideoView{found->second->renderer.get(), VideoFit::cover, false};
}

std::optional<VideoView> WebRtcCall::screenOf(const QString &member) const
{
    const auto found = _peers.find(member);
    if (found == _peers.end() || !found->second->hasVideo)
        return std::nullopt;
    // The same renderer as in viewOf(), because a shared screen replaces the camera in the same
    // video stream. Only the fit differs, so that the whole screen stays visible.
    return VideoView{found->second->renderer.get(), VideoFit::contain, false};
}

std::optional<VideoView> WebRtcCall::selfView() const
{
    if ((!_camera && !_screen) || !_rendererReady)
        return std::nullopt;
    if (_screen)
        return VideoView{_selfRenderer.get(), VideoFit::contain, false};
    return VideoView{_selfRenderer.get(), VideoFit::cover, true};
}

QCoro::Task<void> WebRtcCall::forget(QString member)
{
    const auto found = _peers.find(member);
    if (found == _peers.end())
        co_return;
    // The record is held here and taken off the map before it is closed. State changes reported
    // during the closing then find no current record and start no retry.
    std::shared_ptr<Peer> record = found->second;
    _peers.erase(found);
    try {
        // The connection lets go of the renderer before the renderer is destroyed.
        record->connection->renderRemote(nullptr);
        record->connection->close();
        record->renderer.reset();
    } catch (...) {
    }
    emit changed();
}

QCoro::Task<void> WebRtcCall::close()
{
    if (_closed)
        co_return;
    const LifetimeGuard::Token alive = _lifetime.token();
    // Set before the first wait, so steps still in the queues are skipped and a failing connection
    // starts no retry during the shutdown.
    _closed = true;
    co_await stopSharing();
    for (const QString &member : members()) {
        co_await forget(member);
        if (!alive.alive())
            co_return;
    }
    if (_microphone)
        _microphone->stop();
    if (_camera) {
        _camera->render(nullptr);
        _camera->stop();
    }
    _microphone.reset();
    _camera.reset();
    if (_rendererReady) {
        _selfRenderer->clear();
        _rendererReady = false;
    }
    // Tasks still waiting for a start that never came end now instead of waiting for ever.
    _started->finish();
}

} // namespace zq
