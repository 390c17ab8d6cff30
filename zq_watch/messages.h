#pragma once

#include "zq_core/ordered_json.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

namespace zq {

// The shared playback of a party: where the media stood (`pos`, milliseconds) at server time `at`.
// Records are ordered by (seq, by); every member keeps the newest.
struct Playback {
    bool playing = false;
    qint64 pos = 0;
    qint64 at = 0;
    double rate = 1.0;
    qint64 seq = 0;
    QString by;

    // None when the value is malformed; out-of-range values are bounded.
    static std::optional<Playback> fromJson(const QJsonValue &value);
    // "playing", "pos", "at", "seq", "by", and "rate" only when it is not exactly 1.0.
    OrderedJson toJson() const;

    // Where playback stands at server time `now`: a count-down still running stays at pos.
    qint64 positionAt(qint64 now) const;
    bool isNewerThan(const std::optional<Playback> &other) const;

    bool operator==(const Playback &) const = default;
};

// The shared choice of what is watched.
struct WatchMedia {
    QString kind; // "file", "link", "stream" or "countdown"
    QString title;
    std::optional<qint64> dur; // milliseconds, when known
    std::optional<QString> url; // only for "link" and "stream"
    qint64 seq = 0;
    QString by;

    static std::optional<WatchMedia> fromJson(const QJsonValue &value);
    // "kind", "title", "dur" (when known), "url" (when present), "seq", "by".
    OrderedJson toJson() const;

    bool isFile() const { return kind == QLatin1String("file"); }
    bool isStream() const { return kind == QLatin1String("stream"); }
    bool isCountdown() const { return kind == QLatin1String("countdown"); }
    // The streaming site's display name of the url.
    std::optional<QString> service() const;
    // False only when both lengths are known and differ by more than 5 s.
    bool sameLengthAs(std::optional<qint64> duration) const;
    bool isNewerThan(const std::optional<WatchMedia> &other) const;

    bool operator==(const WatchMedia &) const = default;
};

// The six reactions a member may send.
const QStringList &watchReactions();

// An https link to a public host: the only kind of link another member may make this app load.
bool isPlayableLink(const QString &text);
// The display name of the streaming site the url belongs to.
std::optional<QString> streamingService(const QString &url);
// Whether `me` opens the call connection to `other`.
bool shouldCall(const QString &me, const QString &other);

} // namespace zq
