/*
 * Reads a person's fields from the wrapped JSON on each call and builds the body that saves a
 * changed profile. Optional fields get their defaults at the moment of reading, so the stored
 * object is never altered. saveBody() works on a merged copy, and check() runs the readers early
 * to bring out a malformed reply.
 */
#include "zq_api/profile.h"

#include "zq_api/wire_read_p.h"

#include <QJsonArray>

namespace zq {

using namespace wire;

QString Profile::id() const
{
    return requiredText(_json, QStringLiteral("id"));
}

QString Profile::name() const
{
    return text(_json, QStringLiteral("name")).value_or(QString());
}

// Missing and null both give an empty object, so character() and avatarUrl() can read from it
// without a check of their own. Any other type counts as a malformed reply.
QJsonObject Profile::avatar() const
{
    const QJsonValue value = _json.value(QStringLiteral("avatar"));
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isObject())
        malformed();
    return value.toObject();
}

QString Profile::character() const
{
    return text(avatar(), QStringLiteral("character")).value_or(QStringLiteral("fox"));
}

std::optional<QString> Profile::avatarUrl() const
{
    return text(avatar(), QStringLiteral("url"));
}

QString Profile::moodKey() const
{
    return text(_json, QStringLiteral("mood")).value_or(QStringLiteral("default"));
}

QString Profile::status() const
{
    return text(_json, QStringLiteral("availability")).value_or(QStringLiteral("online"));
}

bool Profile::privatePreview() const
{
    return flag(_json, QStringLiteral("privatePreview"));
}

bool Profile::shareOnline() const
{
    return flag(_json, QStringLiteral("shareOnline"));
}

std::optional<QString> Profile::email() const
{
    return text(_json, QStringLiteral("email"));
}

std::optional<int> Profile::birthdayDay() const
{
    return integer(_json, QStringLiteral("birthdayDay"));
}

std::optional<int> Profile::birthdayMonth() const
{
    return integer(_json, QStringLiteral("birthdayMonth"));
}

// The relay's flag wins. Without it both month and day must be known: month 5 and day 3 match the
// 3rd of May, while a month alone never matches.
bool Profile::isBirthdayToday(const QDate &today) const
{
    if (flag(_json, QStringLiteral("birthdayToday")))
        return true;
    const auto month = birthdayMonth();
    const auto day = birthdayDay();
    return month && day && *month == today.month() && *day == today.day();
}

bool Profile::online() const
{
    return flag(_json, QStringLiteral("online"));
}

bool Profile::paused() const
{
    return flag(_json, QStringLiteral("paused"));
}

bool Profile::nameChosen() const
{
    return flag(_json, QStringLiteral("nameChosen"));
}

// Merges into a copy, so this profile stays as it was even when the save fails later. Keys outside
// the fixed set below are not sent.
OrderedJson Profile::saveBody(const QJsonObject &changes) const
{
    QJsonObject merged = _json;
    for (auto it = changes.begin(); it != changes.end(); ++it)
        merged.insert(it.key(), it.value());
    // A null in the changes counts as absent, which is how a caller leaves an optional key out of
    // the body.
    auto present = [&](const QString &key) {
        const QJsonValue value = merged.value(key);
        return !value.isUndefined() && !value.isNull();
    };

    OrderedJson body = OrderedJson::object();
    body.insert(QStringLiteral("name"), OrderedJson(merged.value(QStringLiteral("name"))));
    body.insert(QStringLiteral("avatar"), OrderedJson(merged.value(QStringLiteral("avatar"))));
    body.insert(QStringLiteral("paused"), flag(merged, QStringLiteral("paused")));
    body.insert(QStringLiteral("privatePreview"), flag(merged, QStringLiteral("privatePreview")));
    body.insert(QStringLiteral("state"), text(merged, QStringLiteral("state")).value_or(QStringLiteral("Awake")));

    // No end time is sent as 0, a number is passed on as it is, and any other type is refused.
    const QJsonValue until = merged.value(QStringLiteral("stateUntil"));
    if (until.isUndefined() || until.isNull())
        body.insert(QStringLiteral("stateUntil"), 0);
    else if (until.isDouble())
        body.insert(QStringLiteral("stateUntil"), OrderedJson(until));
    else
        malformed();

    // The key is sent even without recipients, as an empty array. One entry that is not text
    // refuses the whole body.
    OrderedJson recipients = OrderedJson::array();
    const QJsonValue list = merged.value(QStringLiteral("stateRecipients"));
    if (list.isArray()) {
        for (const QJsonValue &item : list.toArray()) {
            if (!item.isString())
                malformed();
            recipients.append(item.toString());
        }
    } else if (!list.isUndefined() && !list.isNull()) {
        malformed();
    }
    body.insert(QStringLiteral("stateRecipients"), std::move(recipients));

    body.insert(QStringLiteral("shareOnline"), flag(merged, QStringLiteral("shareOnline")));
    body.insert(QStringLiteral("nameChosen"), flag(merged, QStringLiteral("nameChosen")));
    // These two are left out when absent, and not filled with the defaults that moodKey() and
    // status() show.
    for (const QString &key : {QStringLiteral("availability"), QStringLiteral("mood")}) {
        if (present(key))
            body.insert(key, OrderedJson(merged.value(key)));
    }
    // Month and day go together or not at all; half a birthday is dropped along with its time
    // zone.
    if (present(QStringLiteral("birthdayMonth")) && present(QStringLiteral("birthdayDay"))) {
        body.insert(QStringLiteral("birthdayMonth"), OrderedJson(merged.value(QStringLiteral("birthdayMonth"))));
        body.insert(QStringLiteral("birthdayDay"), OrderedJson(merged.value(QStringLiteral("birthdayDay"))));
        body.insert(QStringLiteral("birthdayTimeZone"),
                    text(merged, QStringLiteral("birthdayTimeZone")).value_or(QStringLiteral("UTC")));
    }
    return body;
}

// Flags and birthday numbers are not read here, so a new strict getter needs its own line to be
// covered.
void Profile::check() const
{
    id();
    name();
    character();
    avatarUrl();
    moodKey();
    status();
    email();
}

} // namespace zq
