/*
 * Takes a browser sign-in from a fresh verifier to an account session. signIn puts only the
 * verifier's hash into the authorize address, reads the code from the address the browser came
 * back to, then hands code and verifier together to the account service. The verifier lives in
 * that one coroutine, so each attempt has its own. Refusals in the callback surface as ZqFailure,
 * while an unanswered browser yields no session.
 */
#include "app/state/google_sign_in.h"

#include "app/state/auth_browser.h"
#include "zq_api/account_auth.h"
#include "zq_api/failure.h"
#include "zq_core/encoding.h"
#include "zq_crypto/primitives.h"

#include <QUrlQuery>

#include <utility>

namespace zq {

GoogleSignIn::GoogleSignIn(BackendConfig config, AccountAuth &auth, AuthBrowser &browser, RandomSource random)
    : _config(std::move(config))
    , _auth(auth)
    , _browser(browser)
    , _random(std::move(random))
{
}

QString GoogleSignIn::makeVerifier() const
{
    // 48 bytes encode to 64 characters without padding, within the 43 to 128 that PKCE allows.
    return base64UrlEncode(_random(48));
}

QString GoogleSignIn::challenge(const QString &verifier)
{
    return base64UrlEncode(sha256(verifier.toUtf8()));
}

QUrl GoogleSignIn::authorizeUrl(const QString &challenge, const QUrl &redirect) const
{
    QUrl url(_config.baseUrl + QStringLiteral("/auth/v1/authorize"));
    const auto component = [](const QString &text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); };
    // Values are percent-encoded first ("://" becomes "%3A%2F%2F"), so an "&" inside the redirect
    // cannot split the query.
    url.setQuery(QStringLiteral("provider=google&redirect_to=") + component(redirect.toString())
                     + QStringLiteral("&code_challenge=") + component(challenge)
                     + QStringLiteral("&code_challenge_method=s256"),
                 QUrl::StrictMode);
    return url;
}

QString GoogleSignIn::friendly(const QString &serviceText)
{
    const QString text = serviceText.toLower();
    const auto has = [&text](const char *part) { return text.contains(QLatin1String(part)); };
    // The first match wins: a text with both "redirect" and "denied" reads as a set-up problem.
    if (has("provider") && (has("not enabled") || has("unsupported")))
        return QStringLiteral("Google sign-in isn't turned on yet. Please use your email for now.");
    if (has("redirect"))
        return QStringLiteral("Google sign-in isn't fully set up yet. Please use your email for now.");
    if (has("access_denied") || has("denied") || has("cancel"))
        return QStringLiteral("Google sign-in was cancelled.");
    return QStringLiteral("Google sign-in didn't work. Please try again or use your email.");
}

QString GoogleSignIn::parseCode(const QUrl &callback, const QUrl &redirect)
{
    // port() is -1 when the address names none, so an explicit default port does not match an
    // omitted one.
    if (callback.scheme() != redirect.scheme() || callback.host() != redirect.host() || callback.port() != redirect.port()
        || callback.path() != redirect.path())
        throw ZqFailure(QStringLiteral("Google sign-in returned somewhere unexpected. Please try again."));
    QHash<QString, QString> values;
    for (const auto &[key, value] : QUrlQuery(callback).queryItems(QUrl::FullyDecoded))
        values.insert(key, value);
    // Fragment values replace query values of the same key. The fragment stays encoded until
    // split, so an escaped "&" remains inside its value.
    if (callback.hasFragment()) {
        for (const auto &[key, value] : QUrlQuery(callback.fragment(QUrl::FullyEncoded)).queryItems(QUrl::FullyDecoded))
            values.insert(key, value);
    }
    // Errors come before the code: a callback carrying both fails.
    for (const QString &key : {QStringLiteral("error_description"), QStringLiteral("error")}) {
        if (values.contains(key))
            throw ZqFailure(friendly(values.value(key)));
    }
    const QString code = values.value(QStringLiteral("code"));
    if (!code.isEmpty() && code.size() < 2048)
        return code;
    throw ZqFailure(QStringLiteral("Google sign-in did not finish. Please try again."));
}

QCoro::Task<std::optional<AccountSession>> GoogleSignIn::signIn()
{
    const QString verifier = makeVerifier();
    try {
        const QUrl redirect = co_await _browser.prepare();
        const QUrl callback = co_await _browser.authenticate(authorizeUrl(challenge(verifier), redirect));
        const QString code = parseCode(callback, redirect);
        // Other failures, from parseCode or the exchange, pass through to the caller.
        co_return co_await _auth.exchange(code, verifier);
    } catch (const GoogleCancelled &) {
    }
    co_return std::nullopt;
}

} // namespace zq
