#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace zq {

// The relay's ICE server entries in GStreamer's form: the first "stun:" address as the STUN server
// ("stun://host:port") and every "turn:"/"turns:" address with its user name and credential
// ("turn://user:credential@host:port"). Entries without a usable address or credentials are skipped.
struct GstIceServers {
    std::optional<QString> stun;
    QStringList turn;

    static GstIceServers from(const QList<QVariantMap> &servers);
};

} // namespace zq
