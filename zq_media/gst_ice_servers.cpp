#include "zq_media/gst_ice_servers.h"

#include <QRegularExpression>
#include <QUrl>

namespace zq {

namespace {

// "host", "host:port" or "[v6]:port", with nothing else: no path, no user part, no query.
std::optional<QString> hostAndPort(QString rest)
{
    const qsizetype query = rest.indexOf(QLatin1Char('?'));
    if (query >= 0)
        rest.truncate(query); // "?transport=udp" is GStreamer's default anyway
    static const QRegularExpression shape(QStringLiteral(R"(^(\[[0-9A-Fa-f:.]+\]|[A-Za-z0-9.\-]+)(:([0-9]{1,5}))?$)"));
    const QRegularExpressionMatch match = shape.match(rest);
    if (!match.hasMatch())
        return std::nullopt;
    if (match.hasCaptured(3) && match.captured(3).toInt() > 65535)
        return std::nullopt;
    return rest;
}

QStringList urlsOf(const QVariant &value)
{
    if (value.typeId() == QMetaType::QString)
        return {value.toString()};
    QStringList urls;
    for (const QVariant &one : value.toList()) {
        if (one.typeId() == QMetaType::QString)
            urls.append(one.toString());
    }
    return urls;
}

} // namespace

GstIceServers GstIceServers::from(const QList<QVariantMap> &servers)
{
    GstIceServers result;
    for (const QVariantMap &server : servers) {
        const QVariant username = server.value(QStringLiteral("username"));
        const QVariant credential = server.value(QStringLiteral("credential"));
        for (const QString &url : urlsOf(server.value(QStringLiteral("urls"), server.value(QStringLiteral("url"))))) {
            const qsizetype colon = url.indexOf(QLatin1Char(':'));
            if (colon <= 0)
                continue;
            const QString scheme = url.left(colon).toLower();
            const std::optional<QString> address = hostAndPort(url.mid(colon + 1));
            if (!address)
                continue;
            if (scheme == QLatin1String("stun")) {
                if (!result.stun)
                    result.stun = QStringLiteral("stun://") + *address;
            } else if (scheme == QLatin1String("turn") || scheme == QLatin1String("turns")) {
                if (username.typeId() != QMetaType::QString || credential.typeId() != QMetaType::QString ||
                    username.toString().isEmpty() || credential.toString().isEmpty())
                    continue;
                // The credentials travel inside a URL: escape everything that would end their part.
                const auto escaped = [](const QVariant &text) {
                    return QString::fromLatin1(QUrl::toPercentEncoding(text.toString()));
                };
                result.turn.append(scheme + QStringLiteral("://") + escaped(username) + QLatin1Char(':') + escaped(credential) +
                                   QLatin1Char('@') + *address);
            }
        }
    }
    return result;
}

} // namespace zq
