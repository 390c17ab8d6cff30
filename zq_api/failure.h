#pragma once

#include <QJsonObject>
#include <QString>

#include <exception>
#include <optional>

namespace zq {

// The failure of every relay and sign-in call. `message` is a finished sentence, shown word for word.
class ZqFailure : public std::exception {
public:
    explicit ZqFailure(QString message, std::optional<QString> reason = std::nullopt,
                       std::optional<int> status = std::nullopt, std::optional<QJsonObject> body = std::nullopt);

    const QString &message() const { return _message; }
    // The relay's reason code from an error reply.
    const std::optional<QString> &reason() const { return _reason; }
    // The HTTP status of an error reply.
    std::optional<int> status() const { return _status; }
    // The decoded error reply.
    const std::optional<QJsonObject> &body() const { return _body; }

    const char *what() const noexcept override { return _utf8.constData(); }

    // The fixed texts of the relay client.
    static QString tookTooLong() { return QStringLiteral("The connection service took too long. Please try again."); }
    static QString unreachable() { return QStringLiteral("Could not reach the connection service. Check your connection."); }
    static QString unreadable()
    {
        return QStringLiteral("The connection service returned an unreadable reply. Update the app and try again.");
    }
    static QString statusText(int status)
    {
        return QStringLiteral("Connection service returned %1. Please try again.").arg(status);
    }
    static QString linkFirst() { return QStringLiteral("Link this device first, so your messages stay end-to-end encrypted."); }
    static QString stillUnlocking() { return QStringLiteral("Your chats are still unlocking. Try again in a moment."); }

    // The fixed texts of the sign-in client.
    static QString signInTookTooLong() { return QStringLiteral("The sign-in service took too long. Please try again."); }
    static QString signInUnreachable()
    {
        return QStringLiteral("Could not reach the sign-in service. Check your connection and try again.");
    }
    static QString signInFailed() { return QStringLiteral("Sign-in failed. Please try again."); }
    static QString signInFirst() { return QStringLiteral("Sign in to your account first."); }
    static QString signedOut() { return QStringLiteral("Signed out."); }
    static QString sessionEnded() { return QStringLiteral("Your session has ended. Please sign in again."); }

    // The reason the sign-in client gives a refusal of the session's refresh token.
    static QString refreshRefused() { return QStringLiteral("refresh_refused"); }
    // The session is over: the relay no longer takes the token, or the sign-in service refused to
    // renew it. Anything else (no network, a busy server) is worth trying again.
    bool endsSession() const { return _status == 401 || _reason == refreshRefused(); }

private:
    QString _message;
    std::optional<QString> _reason;
    std::optional<int> _status;
    std::optional<QJsonObject> _body;
    QByteArray _utf8;
};

} // namespace zq
