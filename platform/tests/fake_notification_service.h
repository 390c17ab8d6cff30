/*
 * Answers GetCapabilities and Notify over D-Bus and keeps what each accepted Notify carried,
 * adding one entry to both lists so that their indexes match.
 */
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QPair>
#include <QStringList>

// A notification service of the tests' own, for a private bus: it records what it is asked to show.
class FakeNotificationService final : public QDBusVirtualObject {
public:
    QList<QPair<QString, QString>> shown;
    QList<uint> replaced;

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.member() == QLatin1String("GetCapabilities")) {
            connection.send(message.createReply(QVariant(QStringList{QStringLiteral("body"), QStringLiteral("body-markup")})));
            return true;
        }
        // The fixed positions read below rely on the full set of eight arguments.
        if (message.member() == QLatin1String("Notify") && message.arguments().size() == 8) {
            const QVariantList arguments = message.arguments();
            replaced.append(arguments.at(1).toUInt());
            shown.append({arguments.at(3).toString(), arguments.at(4).toString()});
            // The size after the append is the new id, so ids start at 1 and 0 stays free to mean
            // a new notification.
            connection.send(message.createReply(QVariant(uint(shown.size()))));
            return true;
        }
        return false;
    }
};
