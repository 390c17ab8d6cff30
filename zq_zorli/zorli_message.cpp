/*
 * Converts one chat line to JSON bytes and back. toJson writes the four required keys and then
 * whichever draft keys are set. fromJson takes an already parsed object and gives either a whole
 * message or none, so one bad field rejects the line. The words in role and draftState pass
 * through unchecked.
 */
#include "zq_zorli/zorli_message.h"

#include "zq_core/ordered_json.h"

#include <cmath>

namespace zq {

namespace {

// Dates Qt can hold and the app can show: from the year 1 to 9999.
constexpr double earliestMs = -62135596800000.0;
constexpr double latestMs = 253402300799999.0;

} // namespace

QByteArray ZorliMessage::toJson() const
{
    OrderedJson object = OrderedJson::object({{QStringLiteral("id"), id},
                                              {QStringLiteral("role"), role},
                                              {QStringLiteral("text"), text},
                                              {QStringLiteral("date"), date.toMSecsSinceEpoch()}});
    // An unset optional leaves its key out, while a set but empty string is written, so fromJson
    // can tell the two apart.
    if (draftTo)
        object.insert(QStringLiteral("draftTo"), *draftTo);
    if (draftToName)
        object.insert(QStringLiteral("draftToName"), *draftToName);
    if (draftState)
        object.insert(QStringLiteral("draftState"), *draftState);
    return object.toJson();
}

std::optional<ZorliMessage> ZorliMessage::fromJson(const QJsonObject &object)
{
    const QJsonValue id = object.value(QStringLiteral("id"));
    const QJsonValue role = object.value(QStringLiteral("role"));
    const QJsonValue text = object.value(QStringLiteral("text"));
    const QJsonValue date = object.value(QStringLiteral("date"));
    if (!id.isString() || !role.isString() || !text.isString() || !date.isDouble())
        return std::nullopt;
    // A number outside the dates Qt can hold would make the conversion undefined: such a line does not read.
    const double ms = std::trunc(date.toDouble());
    // Truncation came first, so 253402300799999.5 becomes latestMs and still passes. Both bounds
    // are inclusive.
    if (!std::isfinite(ms) || ms < earliestMs || ms > latestMs)
        return std::nullopt;
    ZorliMessage message;
    message.id = id.toString();
    message.role = role.toString();
    message.text = text.toString();
    message.date = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms));
    for (const auto &[key, field] : {std::pair{QStringLiteral("draftTo"), &message.draftTo},
                                     std::pair{QStringLiteral("draftToName"), &message.draftToName},
                                     std::pair{QStringLiteral("draftState"), &message.draftState}}) {
        const QJsonValue value = object.value(key);
        // An absent key leaves the field unset. A JSON null is not undefined, so it fails the
        // string check below and rejects the whole line.
        if (value.isUndefined())
            continue;
        if (!value.isString())
            return std::nullopt;
        *field = value.toString();
    }
    return message;
}

} // namespace zq
