#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace zq {

// One chat line: "user", "zorli" (a reply or a draft) or "note". A line with `draftTo` is a draft.
struct ZorliMessage {
    QString id;
    QString role;
    QString text;
    QDateTime date;
    std::optional<QString> draftTo;
    std::optional<QString> draftToName;
    std::optional<QString> draftState; // "open", "sent" or "discarded"

    bool isDraft() const { return draftTo.has_value(); }
    // Keys in a fixed order; the date as whole milliseconds since the epoch.
    QByteArray toJson() const;
    // None for an object that does not read (a wrong type, a date that is not a finite number in range).
    static std::optional<ZorliMessage> fromJson(const QJsonObject &object);
};

} // namespace zq
