#pragma once

// zq::testing::PendingCall: a relay GET that runs while the test goes on, for a long poll the
// backend holds. Dropping the call aborts the request.

#include <QByteArray>
#include <QJsonObject>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

namespace zq::testing {

class PendingCall {
public:
    PendingCall(QNetworkAccessManager &network, const QString &url, const QString &token, const QByteArray &revision = {});
    ~PendingCall();
    PendingCall(const PendingCall &) = delete;
    PendingCall &operator=(const PendingCall &) = delete;

    // The reply is in.
    bool done() const;
    int status() const;
    QByteArray revision() const;
    QJsonObject json();

private:
    QNetworkReply *_reply = nullptr;
    QByteArray _body;
};

} // namespace zq::testing
