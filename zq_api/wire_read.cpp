/*
 * Field readers with two levels of strictness. The text readers throw through malformed() on a
 * wrong type, while the number readers turn one into none or 0. textForm accepts every JSON type
 * and never throws.
 */
#include "zq_api/wire_read_p.h"

#include "zq_api/failure.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>

#include <cmath>

namespace zq::wire {

void malformed()
{
    throw ZqFailure(ZqFailure::unreadable());
}

QString requiredText(const QJsonObject &json, const QString &key)
{
    // A missing key reads as Undefined, which is not a string, so absent and null fail here too,
    // unlike in text().
    const QJsonValue value = json.value(key);
    if (!value.isString())
        malformed();
    return value.toString();
}

std::optional<QString> text(const QJsonObject &json, const QString &key)
{
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    // malformed() never returns, so the line after this check sees only strings.
    if (!value.isString())
        malformed();
    return value.toString();
}

std::optional<int> integer(const QJsonObject &json, const QString &key)
{
    const QJsonValue value = json.value(key);
    if (!value.isDouble())
        return std::nullopt;
    const double number = std::trunc(value.toDouble());
    // Truncating first lets 2147483647.9 through as 2147483647. The limit is the same on both
    // sides, so -2147483648 gives none although an int could hold it.
    if (!std::isfinite(number) || std::fabs(number) > 2147483647.0)
        return std::nullopt;
    return static_cast<int>(number);
}

double seconds(const QJsonObject &json, const QString &key)
{
    const QJsonValue value = json.value(key);
    return value.isDouble() ? value.toDouble() : 0.0;
}

QDateTime localAt(double epochSeconds)
{
    // Scaling comes before rounding to keep the milliseconds: 1.2346 becomes 1234.6, then 1235.
    return QDateTime::fromMSecsSinceEpoch(std::llround(epochSeconds * 1000.0));
}

QString textForm(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String: return value.toString();
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // Below 2^53 a whole double is exact and fits qint64, so 5.0 prints as "5". Larger or
        // fractional numbers take the shortest text that reads back the same, such as "0.5" or
        // "1e+20".
        if (d == std::trunc(d) && std::fabs(d) < 9007199254740992.0)
            return QString::number(static_cast<qint64>(d));
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined: break;
    }
    return {};
}

} // namespace zq::wire
