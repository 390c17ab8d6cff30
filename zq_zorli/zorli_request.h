#pragma once

#include "zq_zorli/zorli_mode.h"
#include "zq_zorli/zorli_provider_kind.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <optional>

namespace zq {

// One assistant request.
struct ZorliRequest {
    ZorliProviderKind kind = ZorliProviderKind::hosted;
    QString model;
    std::optional<QString> key;   // own-key providers
    std::optional<QString> token; // hosted
    ZorliMode mode = ZorliMode::chat;
    bool draft = false;
    QString name;
    QString to;
    QList<ZorliTurn> turns;
};

// A model's answer: the text as the service returned it, and the hosted allowance left today.
struct ZorliReply {
    QString text;
    std::optional<int> remaining;
};

// The HTTP request that carries a ZorliRequest; headers in the order they are sent.
struct ZorliHttpRequest {
    QByteArray method;
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray header(const QByteArray &name) const;
};

} // namespace zq
