#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace zq {

// A reminder command that was understood.
struct ReminderRequest {
    QDateTime at;                      // due, in the time zone of the `now` given; at most 30 days ahead
    QString text;                      // 1 to 100 UTF-16 units, first character upper-cased
    std::optional<QString> friendName; // one of the names given, as given; nothing for the user

    friend bool operator==(const ReminderRequest &, const ReminderRequest &) = default;
};

// A command that was not understood; the message is shown to the user as it is.
struct ReminderProblem {
    QString message;

    friend bool operator==(const ReminderProblem &, const ReminderProblem &) = default;
};

using ReminderParse = std::variant<ReminderRequest, ReminderProblem>;

// Whether the trimmed text holds "/remind" or "/reminder" (any case) at its start or after white
// space, not followed by an ASCII letter, digit or underscore.
bool isReminderCommand(const QString &text);

// Turns one typed line into a reminder. `now` is local time (any zone; the result keeps it);
// `friendNames` may hold empty names and duplicates. Never throws: bad input gives a problem.
// Clock times land on calendar days, so a daylight-saving change does not move them by an hour.
ReminderParse parseReminder(const QString &text, const QDateTime &now, const QStringList &friendNames);

// The due time for a confirmation: "9:05 am", "tomorrow 9:05 am" or "24/12 9:05 am".
QString reminderTime(const QDateTime &at, const QDateTime &now);

} // namespace zq
