#pragma once

#include "zq_api/relay_client.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

namespace zq {

// The state of a RelayClient. Every exchange holds a reference to it, so a client dropped at sign-out
// never leaves a coroutine with a dangling object.
struct RelayClient::Impl : std::enable_shared_from_this<RelayClient::Impl> {
    Impl(BackendConfig config, Clock &clock, Timers &timers, QString deviceName, std::optional<QString> installId,
         TokenProvider tokenProvider);
    ~Impl();

    BackendConfig config;
    Clock &clock;
    Timers &timers;
    QString deviceName;
    std::optional<QString> installId;
    TokenProvider tokenProvider;
    std::unique_ptr<QNetworkAccessManager> nam;

    std::optional<QString> revision;
    std::optional<Snapshot> lastSync;
    MessageSealer *sealer = nullptr;
    bool e2eeExpected = false;
    std::function<LockedReason()> lockedReason;
    QList<QPointer<QNetworkReply>> inFlight;
    QPointer<QNetworkReply> syncReply; // the long poll on its way, if any
    int syncResets = 0;                // bumped by every resetSync
    bool dropped = false; // the RelayClient is gone; nothing new is sent

    // A decoded JSON reply; `unchanged` for a sync answered 304 while a reply is kept.
    struct JsonReply {
        QJsonObject object;
        std::optional<QString> revision;
        bool unchanged = false;
    };

    QCoro::Task<JsonReply> exchange(QString path, QByteArray method, std::optional<OrderedJson> body);
    QCoro::Task<QJsonObject> request(QString path, QByteArray method, std::optional<OrderedJson> body);
    QCoro::Task<Snapshot> snapshotOf(QString path, QByteArray method, std::optional<OrderedJson> body);
    QCoro::Task<Snapshot> sync();
    QCoro::Task<RawReply> binary(QString path, QByteArray method, std::optional<QByteArray> body,
                                 QList<QPair<QByteArray, QByteArray>> extraHeaders);

    QUrl url(const QString &path) const;
    QList<QPair<QByteArray, QByteArray>> deviceHeaders() const;
    void lockedUntilKeys(QJsonObject &reply, const QString &text) const;
    void mustBeUnlocked() const;
    void abortAll();
};

} // namespace zq
