/*
 * Builds the policy links and the contact address from the app's site host, so all of them follow
 * that one setting unless the build names its own contact.
 */
#include "app/settings/maker_addresses.h"

#include "app/state/app_state.h"

#ifndef ZQ_CONTACT_EMAIL
#define ZQ_CONTACT_EMAIL ""
#endif

namespace zq {

QUrl MakerAddresses::privacyPage()
{
    return QUrl(QStringLiteral("https://") + AppState::siteHost() + QStringLiteral("/privacy.html"));
}

QUrl MakerAddresses::termsPage()
{
    return QUrl(QStringLiteral("https://") + AppState::siteHost() + QStringLiteral("/terms.html"));
}

QString MakerAddresses::contactEmail()
{
    // A setting of blanks alone counts as none and takes the fallback.
    const QString configured = QStringLiteral(ZQ_CONTACT_EMAIL).trimmed();
    return configured.isEmpty() ? QStringLiteral("hello@") + AppState::siteHost() : configured;
}

QUrl MakerAddresses::contactLink()
{
    QUrl link;
    link.setScheme(QStringLiteral("mailto"));
    link.setPath(contactEmail());
    return link;
}

} // namespace zq
