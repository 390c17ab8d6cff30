/*
 * Replaces real encryption in tests with fixed, predictable results. Sealing logs the payload and
 * the ids, then returns the same small envelope or, on demand, nothing; opening writes a fixed
 * text into items that carry an envelope. Tests set the switch before a call and read the logs and
 * counters after it.
 */
#pragma once

#include "zq_api/message_sealer.h"

#include <QJsonArray>

namespace zq::testing {

// A stand-in for the encryption manager: seals into a marker envelope and records what it was asked.
class FakeSealer final : public MessageSealer {
public:
    // When false, both seal methods return no envelope, as for a recipient without keys, but still
    // log the call.
    bool seal = true;
    // Grows in step with sealCalls, so the same index in both lists is the same call.
    QList<QByteArray> payloads;
    QStringList sealCalls;
    // Counts calls, whereas openedReminders counts the single reminders that were opened.
    int openReplies = 0;
    int openedReminders = 0;

    QCoro::Task<std::optional<OrderedJson>> sealDirect(OrderedJson payload, QString id, QString recipient) override
    {
        payloads << payload.toJson();
        sealCalls << QStringLiteral("direct %1 %2").arg(id, recipient);
        if (!seal)
            co_return std::nullopt;
        co_return OrderedJson::object({{QStringLiteral("v"), 1}, {QStringLiteral("from"), QStringLiteral("KID")}});
    }

    QCoro::Task<std::optional<OrderedJson>> sealCircle(QString circle, OrderedJson payload, QString id) override
    {
        payloads << payload.toJson();
        sealCalls << QStringLiteral("circle %1 %2").arg(circle, id);
        if (!seal)
            co_return std::nullopt;
        co_return OrderedJson::object({{QStringLiteral("v"), 1}, {QStringLiteral("from"), QStringLiteral("KID")}});
    }

    QCoro::Task<void> openReply(QJsonObject &reply) override
    {
        ++openReplies;
        QJsonArray moments = reply.value(QStringLiteral("moments")).toArray();
        for (qsizetype i = 0; i < moments.size(); ++i) {
            QJsonObject item = moments.at(i).toObject();
            if (item.contains(QStringLiteral("envelope"))) {
                item.insert(QStringLiteral("text"), QStringLiteral("opened"));
                item.insert(QStringLiteral("sealed"), true);
                // item is a copy, so without this the change would be lost.
                moments[i] = item;
            }
        }
        // Puts the edited copy back; a reply without moments gains an empty list.
        reply.insert(QStringLiteral("moments"), moments);
        co_return;
    }

    QCoro::Task<void> openReminders(QList<QJsonObject> &reminders) override
    {
        for (QJsonObject &item : reminders) {
            if (item.value(QStringLiteral("envelope")).isObject()) {
                item.insert(QStringLiteral("text"), QStringLiteral("opened reminder"));
                ++openedReminders;
            }
        }
        co_return;
    }

    QString chargeFor(const std::optional<QString> &surprise) override
    {
        if (!surprise)
            return QStringLiteral("none");
        // Just one name is special: "lanterns" gives "special", while "comet" gives "spark".
        return *surprise == QLatin1String("lanterns") ? QStringLiteral("special") : QStringLiteral("spark");
    }
};

} // namespace zq::testing
