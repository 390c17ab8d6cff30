#pragma once

#include "zq_core/ordered_json.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace zq {

// What the relay client asks of end-to-end encryption. The encryption manager implements it and
// attaches itself to the client while this device's keys are in use.
class MessageSealer {
public:
    virtual ~MessageSealer() = default;

    // The envelope of a direct moment or reminder for the recipient, or none to send it in the clear
    // (this device's keys not ready, or the recipient has no published keys).
    virtual QCoro::Task<std::optional<OrderedJson>> sealDirect(OrderedJson payload, QString id, QString recipient) = 0;
    // The envelope of a circle moment, or none to send it in the clear.
    virtual QCoro::Task<std::optional<OrderedJson>> sealCircle(QString circle, OrderedJson payload, QString id) = 0;
    // Opens the sealed items of the reply's "moments", "groupMoments" and "moment" in place.
    virtual QCoro::Task<void> openReply(QJsonObject &reply) = 0;
    // Sets the "text" of each sealed reminder in place.
    virtual QCoro::Task<void> openReminders(QList<QJsonObject> &reminders) = 0;
    // "none" without a spark, "special" for a special spark, else "spark".
    virtual QString chargeFor(const std::optional<QString> &surprise) = 0;
};

} // namespace zq
