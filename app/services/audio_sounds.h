#pragma once

#include "app/services/sounds.h"

#include <QString>

#include <memory>

class QSoundEffect;

namespace zq {

// Sounds over one sound player: a pop cuts off the one still playing and starts again.
class AudioSounds final : public Sounds {
public:
    static constexpr double volume = 0.6;

    // Without a path: the shipped "sounds/pop.wav".
    explicit AudioSounds(QString popFile = {});
    ~AudioSounds() override;

    QCoro::Task<void> pop() override;
    // The file it plays; empty when the shipped one is missing.
    const QString &popFile() const { return _popFile; }

private:
    QString _popFile;
    std::unique_ptr<QSoundEffect> _player;
};

} // namespace zq
