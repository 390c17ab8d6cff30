#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

namespace zq {

// A reminder that a friend set for this user.
struct FriendReminder {
    QString id;
    QString from; // the sender's user identifier
    QString text = QStringLiteral("Reminder");
    QDateTime at;

    static FriendReminder fromJson(const QJsonObject &json);
};

} // namespace zq
