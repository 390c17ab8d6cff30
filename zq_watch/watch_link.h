#pragma once

#include "zq_core/ordered_json.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QMap>
#include <QString>

#include <functional>

namespace zq {

// The transport a party room speaks through: one channel that carries the sync messages to the
// other members and reports the members present.
class WatchLink {
public:
    using MessageCallback = std::function<void(const QJsonObject &message)>;
    using PresenceCallback = std::function<void(const QMap<QString, qint64> &present)>;
    // A line for the user about the channel's trouble; an empty line once it is over.
    using StatusCallback = std::function<void(const QString &status)>;

    virtual ~WatchLink() = default;
    // Completes once joined, or fails with a ZqFailure whose message is for the user.
    virtual QCoro::Task<void> open(QString name, QJsonObject presence, MessageCallback onMessage, PresenceCallback onPresence,
                                   StatusCallback onStatus) = 0;
    virtual void send(const OrderedJson &message) = 0;
    // Never fails; no callback fires once it has begun.
    virtual QCoro::Task<void> close() = 0;
};

} // namespace zq
