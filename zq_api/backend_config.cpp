/*
 * Turns a base URL and key into the three service addresses. Each address is the base plus a path
 * that starts with a slash.
 */
#include "zq_api/backend_config.h"

namespace zq {

BackendConfig BackendConfig::build()
{
    return at(QStringLiteral(ZQ_BACKEND_URL_VALUE), QStringLiteral(ZQ_PUBLISHABLE_KEY_VALUE));
}

BackendConfig BackendConfig::at(QString baseUrl, QString publishableKey)
{
    while (baseUrl.endsWith(QLatin1Char('/')))
        baseUrl.chop(1);
    return BackendConfig{std::move(baseUrl), std::move(publishableKey)};
}

QUrl BackendConfig::auth() const
{
    return QUrl(baseUrl + QStringLiteral("/auth/v1"));
}

QUrl BackendConfig::relay() const
{
    return QUrl(baseUrl + QStringLiteral("/functions/v1/relay"));
}

QUrl BackendConfig::zorli() const
{
    return QUrl(baseUrl + QStringLiteral("/functions/v1/zorli-chat"));
}

} // namespace zq
