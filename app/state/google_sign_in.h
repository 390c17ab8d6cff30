#pragma once

#include "zq_api/account_session.h"
#include "zq_api/backend_config.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace zq {

class AccountAuth;
class AuthBrowser;

// Google sign-in: the service's authorisation-code flow with PKCE, through the user's browser.
class GoogleSignIn {
public:
    using RandomSource = std::function<QByteArray(qsizetype)>;

    // `auth` and `browser` must outlive the sign-in.
    GoogleSignIn(BackendConfig config, AccountAuth &auth, AuthBrowser &browser, RandomSource random);

    // The new session; none when the user never answered.
    QCoro::Task<std::optional<AccountSession>> signIn();

    QString makeVerifier() const;
    static QString challenge(const QString &verifier);
    QUrl authorizeUrl(const QString &challenge, const QUrl &redirect) const;
    // The code the callback carries, or the ZqFailure that tells why not.
    static QString parseCode(const QUrl &callback, const QUrl &redirect);
    static QString friendly(const QString &serviceText);

private:
    BackendConfig _config;
    AccountAuth &_auth;
    AuthBrowser &_browser;
    RandomSource _random;
};

} // namespace zq
