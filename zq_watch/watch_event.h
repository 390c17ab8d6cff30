#pragma once

#include "zq_watch/messages.h"

#include <QJsonObject>
#include <QMetaType>
#include <QString>

#include <variant>

namespace zq {

// What the sync engine reports to its room: a closed family of six kinds.

// A member said "bye" or dropped out of the presence.
struct PeerLeft {
    QString from;
};

// A call-signalling message addressed to me.
struct CallSignal {
    QString from;
    QJsonObject data;
};

// A member's microphone, camera and screen flags.
struct AvChanged {
    QString from;
    bool mic = false;
    bool cam = false;
    bool screen = false;
};

// One of the six reactions, from another member or from me.
struct Reaction {
    QString from;
    QString emoji;
};

// The current playback record changed.
struct PlaybackChanged {
};

// The current media record changed.
struct MediaChosen {
    WatchMedia media;
};

using WatchEvent = std::variant<PeerLeft, CallSignal, AvChanged, Reaction, PlaybackChanged, MediaChosen>;

} // namespace zq

Q_DECLARE_METATYPE(zq::WatchEvent)
