/*
 * Checks the fields of a request body and turns JSON objects to and from text. The field readers
 * either return a value that has passed its checks or leave by throwing RelayError through refuse,
 * so a handler can use the result directly. compactText and parseObject form a pair for objects
 * kept as text, and ok wraps an object in a 200 reply. Nothing here keeps state.
 */
#pragma once

// Small helpers shared by the relay's handler files.

#include "backend/relay_service.h"
#include "backend/sessions.h"
#include "backend/validation.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>

namespace zq::backend::relay {

// Being [[noreturn]], this and the two helpers built on it let a reader carry on after a failed
// check without a return.
[[noreturn]] inline void refuse(int status, const QString &message, const QString &reason)
{
    throw RelayError{status, message, reason};
}

[[noreturn]] inline void badRequest(const QString &message = QStringLiteral("That request was not valid. Update the app and try again."))
{
    refuse(400, message, QStringLiteral("bad_request"));
}

[[noreturn]] inline void badId()
{
    refuse(400, QStringLiteral("That request named something that cannot exist. Update the app and try again."),
           QStringLiteral("invalid_id"));
}

// A required identifier field of the body.
inline QString idField(const QJsonObject &body, const QString &key)
{
    const QJsonValue value = body.value(key);
    if (!value.isString())
        badRequest();
    const QString text = value.toString();
    if (!isIdentifier(text))
        badId();
    return text;
}

// A list of identifiers, without repeats (compared ignoring case).
inline QStringList idList(const QJsonObject &body, const QString &key, int max)
{
    const QJsonValue value = body.value(key);
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isArray())
        badRequest();
    QStringList out;
    QSet<QString> seen;
    for (const QJsonValue &item : value.toArray()) {
        if (!item.isString())
            badRequest();
        const QString id = item.toString();
        if (!isIdentifier(id))
            badId();
        // Upper case serves only the comparison; the first spelling and the order of arrival are
        // kept.
        if (!seen.contains(id.toUpper())) {
            seen.insert(id.toUpper());
            out.append(id);
        }
    }
    // The limit counts distinct identifiers: with max 2, a list naming X, x and Y keeps X and Y
    // and passes.
    if (out.size() > max)
        badRequest(QStringLiteral("That is too many people at once."));
    return out;
}

// An optional text field; refuses other types and over-long texts.
inline QString textField(const QJsonObject &body, const QString &key, int maxUnits, bool required = false)
{
    const QJsonValue value = body.value(key);
    if (value.isUndefined() || value.isNull()) {
        // Only an absent or null field counts as missing; an empty string passes even when
        // required.
        if (required)
            badRequest();
        return QString::fromLatin1(""); // empty, never NULL in the store
    }
    if (!value.isString())
        badRequest();
    const QString text = value.toString();
    // The size is in UTF-16 units, so a character outside the basic plane uses two.
    if (text.size() > maxUnits)
        badRequest(QStringLiteral("That text is too long."));
    return text;
}

inline QJsonObject objectField(const QJsonObject &body, const QString &key, int maxBytes)
{
    const QJsonValue value = body.value(key);
    if (!value.isObject())
        badRequest();
    const QJsonObject object = value.toObject();
    // Measured as compact UTF-8, not as it arrived: {"a": 1} counts as the 7 bytes of {"a":1}.
    if (QJsonDocument(object).toJson(QJsonDocument::Compact).size() > maxBytes)
        badRequest(QStringLiteral("That is too large to send."));
    return object;
}

inline QString compactText(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Empty, malformed or non-object text gives an empty object, not an error.
inline QJsonObject parseObject(const QVariant &stored)
{
    return QJsonDocument::fromJson(stored.toString().toUtf8()).object();
}

inline HttpResponse ok(const QJsonObject &object)
{
    return HttpResponse::json(200, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

inline bool sameId(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace zq::backend::relay
