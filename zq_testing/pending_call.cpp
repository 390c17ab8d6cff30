/*
 * Sends one GET with a bearer token at construction and lets the test poll its outcome while the
 * event loop runs.
 */
#include "zq_testing/pending_call.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace zq::testing {

PendingCall::PendingCall(QNetworkAccessManager &network, const QString &url, const QString &token, const QByteArray &revision)
{
    QNetworkRequest request{QUrl(url)};
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    request.setRawHeader("Accept", "application/json");
    if (!revision.isEmpty())
        request.setRawHeader("X-ZQ-Revision", revision);
    _reply = network.get(request);
}

PendingCall::~PendingCall()
{
    // A reply still under way is aborted first, which ends a long poll the backend holds.
    if (_reply && !_reply->isFinished())
        _reply->abort();
    if (_reply)
        _reply->deleteLater();
}

bool PendingCall::done() const
{
    return _reply->isFinished();
}

int PendingCall::status() const
{
    // Gives 0 while no status line has come, and after a network failure.
    return _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

QByteArray PendingCall::revision() const
{
    return _reply->rawHeader("X-ZQ-Revision");
}

QJsonObject PendingCall::json()
{
    // readAll() empties the reply, so the first non-empty read is kept for later calls; call this
    // once done() is true.
    if (_body.isEmpty())
        _body = _reply->readAll();
    return QJsonDocument::fromJson(_body).object();
}

} // namespace zq::testing
