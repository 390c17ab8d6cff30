/*
 * Plays one video from a local file or a link with QMediaPlayer and passes its frames to a
 * renderer that the view shows. Loading sets the source and then polls on the given timers until a
 * length, an error or the deadline comes; the handlers of the player's signals write the error
 * that this loop reads. State changes are announced through one signal, which falls silent after
 * disposal. Disposal is final and deletes the player, so the methods that use it check for that
 * first.
 */
#include "zq_media/video_room_player.h"

#include "zq_core/timers.h"
#include "zq_media/media_log.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

namespace zq {

namespace {

const QString couldNotOpen = QStringLiteral("This video could not be opened.");
const QString couldNotPlay = QStringLiteral("This video could not be played here.");
const QString didNotStart = QStringLiteral("This video did not start. Check the file or link.");

// A local file that exists, or an https link; anything else cannot be opened.
std::optional<QUrl> sourceOf(const QString &text)
{
    const QUrl url(text);
    // A link without a host is refused here, before the player ever sees it.
    if (url.scheme() == QLatin1String("https") && url.isValid() && !url.host().isEmpty())
        return url;
    // Loopback links serve the tests and the local backend.
    if (url.scheme() == QLatin1String("http") && (url.host() == QLatin1String("127.0.0.1") || url.host() == QLatin1String("localhost")))
        return url;
    const QString path = url.isLocalFile() ? url.toLocalFile() : text;
    if (QFileInfo(path).isFile())
        return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    return std::nullopt;
}

} // namespace

VideoRoomPlayer::VideoRoomPlayer(Timers *timers, double deadline, QObject *parent)
    : QObject(parent), _timers(timers), _deadline(deadline), _player(new QMediaPlayer(this)), _renderer(std::make_unique<VideoRenderer>())
{
    // Qt's players have no title: the object name carries it.
    _player->setObjectName(QStringLiteral("Vimbo Zorli Couch"));
    // Without an output device the player gets no audio output and still shows the picture.
    if (!QMediaDevices::audioOutputs().isEmpty()) {
        _audio = new QAudioOutput(this);
        _player->setAudioOutput(_audio);
    }
    // The connections are kept so that dispose() can cut them before it stops the player.
    _subscriptions.append(connect(_player, &QMediaPlayer::playbackStateChanged, this, [this] { _notify(); }));
    _subscriptions.append(connect(_player, &QMediaPlayer::durationChanged, this, [this] { _notify(); }));
    _subscriptions.append(connect(_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        // A medium that loaded with neither picture nor sound (a cut-off file) will never play,
        // though the back end reports no error for it.
        const bool empty = status == QMediaPlayer::LoadedMedia && !_player->hasVideo() && !_player->hasAudio();
        if (status == QMediaPlayer::InvalidMedia || empty) {
            qCWarning(zqMedia) << "media: the video cannot be played:" << (empty ? "it holds neither picture nor sound" : "invalid media");
            // Besides being shown to the user, this ends the polling in load() at its next check.
            _error = couldNotPlay;
        }
        _notify();
    }));
    _subscriptions.append(connect(_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error failure) {
        if (failure == QMediaPlayer::NoError)
            return;
        // The player's own words may name the link, which can carry a signed query: the kind only.
        qCWarning(zqMedia) << "media: the video player failed:" << failure;
        _error = couldNotPlay;
        _notify();
    }));
}

VideoRoomPlayer::~VideoRoomPlayer()
{
    // Ended first, so a load() still waiting finds its token dead and does not touch the destroyed
    // object.
    _lifetime.end();
    dispose();
}

void VideoRoomPlayer::_notify()
{
    if (!_disposed)
        emit changed();
}

QCoro::Task<void> VideoRoomPlayer::load(QString url)
{
    if (_disposed)
        co_return;
    // The token lives in the coroutine itself and can be asked after the player is gone.
    const LifetimeGuard::Token alive = _lifetime.token();
    _opening = true;
    _opened = false;
    _error.reset();
    _notify();

    const std::optional<QUrl> source = sourceOf(url);
    if (!source) {
        qCWarning(zqMedia) << "media: the video is neither a file here nor an https link";
        _error = couldNotOpen;
    } else {
        _player->setSource(*source);
        // Check every 100 ms until the length is known, an error came, or the deadline passed.
        const int checks = static_cast<int>(_deadline * 10.0 + 0.5);
        // The deadline is rounded to tenths of a second: 3.0 gives 30.5, cut to 30 checks with a
        // sleep of 0.1 s after each.
        for (int check = 0; check < checks; ++check) {
            if (_player->duration() > 0 || _error)
                break;
            co_await _timers->sleep(0.1);
            // The token has to be tested first, because reading _disposed is only valid while the
            // object exists.
            if (!alive.alive() || _disposed)
                co_return;
        }
        // The length or an error may have come during the last sleep, after the loop's last check,
        // so both are looked at once more.
        if (_player->duration() <= 0 && !_error) {
            qCWarning(zqMedia) << "media: the video did not start in" << _deadline << "s";
            _error = didNotStart;
        }
    }
    _opened = !_error;
    _opening = false;
    _notify();
}

bool VideoRoomPlayer::ready() const
{
    // The order matters: after disposal the player is null, and the check before it stops the
    // evaluation.
    return _opened && !_disposed && _player->duration() > 0;
}

bool VideoRoomPlayer::loading() const
{
    if (_opening)
        return true;
    // An opened video that runs out of data while playing counts as loading again.
    if (_opened && !_disposed)
        return _player->mediaStatus() == QMediaPlayer::BufferingMedia || _player->mediaStatus() == QMediaPlayer::StalledMedia;
    return false;
}

std::optional<qint64> VideoRoomPlayer::duration() const
{
    // Qt reports milliseconds: anything above zero is at least a microsecond.
    if (_disposed || _player->duration() <= 0)
        return std::nullopt;
    return _player->duration();
}

qint64 VideoRoomPlayer::position() const
{
    return _disposed ? 0 : _player->position();
}

bool VideoRoomPlayer::playing() const
{
    return !_disposed && _player->playbackState() == QMediaPlayer::PlayingState;
}

QCoro::Task<void> VideoRoomPlayer::play()
{
    if (!_disposed)
        _player->play();
    co_return;
}

QCoro::Task<void> VideoRoomPlayer::pause()
{
    if (!_disposed)
        _player->pause();
    co_return;
}

QCoro::Task<void> VideoRoomPlayer::seek(qint64 position)
{
    if (!_disposed)
        _player->setPosition(position);
    co_return;
}

VideoView VideoRoomPlayer::view()
{
    // The sink is made on the first call, and later calls share it and the renderer. The returned
    // view points to a renderer this object owns, so it must not be used after the object is
    // destroyed.
    if (!_sink && !_disposed) {
        _sink = new QVideoSink(this);
        _subscriptions.append(connect(_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
            if (!_disposed && frame.isValid())
                _renderer->show(frame.toImage());
        }));
        _player->setVideoSink(_sink);
    }
    return VideoView{_renderer.get(), VideoFit::contain, false};
}

void VideoRoomPlayer::dispose()
{
    if (_disposed)
        return;
    // Stopping changes the playback state, so the handlers are disconnected first and nothing is
    // announced from here on.
    for (const QMetaObject::Connection &subscription : std::as_const(_subscriptions))
        disconnect(subscription);
    _subscriptions.clear();
    _disposed = true;
    _player->stop();
    // The sink is a child of this object and outlives the player, so the two are separated before
    // the player is deleted.
    _player->setVideoSink(nullptr);
    delete _player;
    _player = nullptr;
    // The renderer stays, as views may still point to it, but it drops the last picture.
    _renderer->clear();
}

} // namespace zq
