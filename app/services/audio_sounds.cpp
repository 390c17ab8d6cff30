#include "app/services/audio_sounds.h"

#include "app/app_log.h"
#include "zq_core/assets.h"

#include <QDebug>
#include <QSoundEffect>
#include <QUrl>

namespace zq {

AudioSounds::AudioSounds(QString popFile)
    : _popFile(popFile.isEmpty() ? findAsset(QStringLiteral("sounds/pop.wav")) : std::move(popFile))
{
}

AudioSounds::~AudioSounds() = default;

QCoro::Task<void> AudioSounds::pop()
{
    if (_popFile.isEmpty()) {
        qCDebug(zqApp).noquote() << "Could not play the message sound: the file sounds/pop.wav is missing";
        co_return;
    }
    // Made on first use, so a process that never pops never opens the audio device.
    if (!_player) {
        _player = std::make_unique<QSoundEffect>();
        _player->setSource(QUrl::fromLocalFile(_popFile));
        _player->setVolume(volume);
    }
    _player->stop();
    _player->play();
    co_return;
}

} // namespace zq
