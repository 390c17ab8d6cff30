#pragma once

// Test helpers for the backend's own tests: an asynchronous relay call, for held long polls.

#include "backend/testing/local_backend.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

namespace zq::backend::testing {

// A request that runs while the test goes on; `done()` once the reply is in.
class PendingCall {
public:
    PendingCall(QNetworkAccessManager &network, const QString &url, const QString &token, const QByteArray &revision = {})
    {
        QNetworkRequest request{QUrl(url)};
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        request.setRawHeader("Accept", "application/json");
        if (!revision.isEmpty())
            request.setRawHeader("X-ZQ-Revision", revision);
        _reply = network.get(request);
    }
    ~PendingCall()
    {
        if (_reply && !_reply->isFinished())
            _reply->abort();
        if (_reply)
            _reply->deleteLater();
    }
    bool done() const { return _reply->isFinished(); }
    int status() const { return _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); }
    QByteArray revision() const { return _reply->rawHeader("X-ZQ-Revision"); }
    QJsonObject json()
    {
        if (_body.isEmpty())
            _body = _reply->readAll();
        return QJsonDocument::fromJson(_body).object();
    }

private:
    QNetworkReply *_reply = nullptr;
    QByteArray _body;
};

inline QJsonObject body(std::initializer_list<QPair<QString, QJsonValue>> members)
{
    QJsonObject out;
    for (const auto &[key, value] : members)
        out.insert(key, value);
    return out;
}

} // namespace zq::backend::testing
