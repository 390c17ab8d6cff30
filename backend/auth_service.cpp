/*
 * Answers the sign-in requests: sign-up, mailed codes, password, refresh and PKCE sign-in, logout,
 * password change and a small browser page. handle() picks a method by path and HTTP verb, and
 * that method replies through the Responder. Codes made here are stored as hashes; the plain value
 * leaves by mail or redirect. Changes that belong together share a Transaction, and success is
 * reported after commit(). Password hashing finishes in callbacks, which look up again what may
 * have changed meanwhile. The browser page ends in a code that pkceGrant() turns into a session.
 */
#include "backend/auth_service.h"

#include "backend/backend_log.h"
#include "backend/password_work.h"
#include "backend/secrets.h"
#include "backend/validation.h"

#include <QJsonDocument>
#include <QUrl>
#include <QUrlQuery>

namespace zq::backend {

namespace {

// 900 seconds. The mail texts in mailCode() and authorizeForm() promise 15 minutes in words, so
// they have to change together with this value.
constexpr int kCodeLifetime = 15 * 60;
// Shared by takeCode() and authorizeForm(). Stored counts 0 to 4 still allow a try; at 5 even the
// right code is refused.
constexpr int kCodeTries = 5;
// 300 seconds for the app to trade the redirect's code in pkceGrant(), counted from the moment the
// mailed code was accepted.
constexpr int kAuthCodeLifetime = 5 * 60;
// Password limits are compared with QString::size(), which counts UTF-16 units, so an emoji
// outside the basic plane counts as two. The upper limit keeps huge input away from the hash.
constexpr int kMinPassword = 8;
constexpr int kMaxPassword = 1024;

// Returns an empty string when the header is missing or uses another scheme. The scheme is matched
// without regard to case, and the 7 characters cut off are "bearer" and its space: "Bearer abc"
// gives "abc".
QString bearer(const HttpRequest &request)
{
    const QByteArray value = request.header("authorization");
    if (!value.toLower().startsWith("bearer "))
        return {};
    return QString::fromUtf8(value.mid(7)).trimmed();
}

HttpResponse sessionReply(const QJsonObject &session)
{
    return HttpResponse::json(200, compactJson(session));
}

// Only a loopback listener of the app may receive a provider code.
std::optional<QUrl> allowedRedirect(const QString &text)
{
    // Strict mode makes malformed text invalid, where the tolerant mode would try to repair it
    // into some other address.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("http") || !url.userInfo().isEmpty() || url.port() <= 0)
        return std::nullopt;
    const QString host = url.host();
    // QUrl::host() returns an IPv6 address without its brackets, hence the bare "::1". The
    // comparison is on the whole host, so "localhost.example.com" fails.
    if (host != QLatin1String("127.0.0.1") && host != QLatin1String("localhost") && host != QLatin1String("::1"))
        return std::nullopt;
    return url;
}

// Adds the pairs to whatever query the address already has, so parameters the app put into its own
// redirect address come back to it.
QByteArray redirectWith(QUrl url, const QList<QPair<QString, QString>> &pairs)
{
    QUrlQuery query(url);
    // addQueryItem() expects encoded text and would leave a plus sign as it is. Encoding first
    // turns "a&b" into "a%26b", so a value cannot split into two parameters. The encoded bytes are
    // ASCII, which makes fromLatin1() lossless.
    for (const auto &[key, value] : pairs)
        query.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return url.toEncoded();
}

// Callers pass 302 in answer to a GET and 303 in answer to a POST; 303 makes the browser fetch the
// target with GET and not post the form again. The location can carry a one-time code, so the
// reply must not be cached.
HttpResponse redirect(int status, const QByteArray &location)
{
    HttpResponse response = HttpResponse::empty(status);
    response.withHeader("Location", location).withHeader("Cache-Control", "no-store");
    return response;
}

QString html(const QString &text)
{
    return text.toHtmlEscaped();
}

// The title is escaped here, but content is inserted as ready HTML, so callers must pass user
// input through html() or hidden() first. The arg() call with two strings fills both places in one
// pass; a "%2" inside the title would not be replaced again.
HttpResponse page(int status, const QString &title, const QString &content)
{
    const QString doc = QStringLiteral(
        "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
        "<title>%1</title><style>"
        "body{font-family:system-ui,sans-serif;background:#faf7f1;color:#463c48;margin:0;min-height:100vh;"
        "display:flex;align-items:center;justify-content:center}"
        "main{max-width:360px;padding:24px;text-align:center}h1{font-size:22px}p{color:#756c78}"
        "input{font:inherit;padding:8px 10px;width:100%;box-sizing:border-box;margin:8px 0;border:1px solid #cfc6d3;border-radius:8px}"
        "button{font:inherit;padding:8px 16px;margin:4px;border-radius:8px;border:0;background:#79618a;color:#fff}"
        "button.quiet{background:#e9e3ec;color:#463c48}.error{color:#d1364b}"
        "</style></head><body><main>%2</main></body></html>")
                            .arg(html(title), content);
    HttpResponse response;
    response.status = status;
    // The policy blocks whatever it does not name: the inline style block works because of
    // style-src, while a script or image added to the page would not load. DENY keeps the page out
    // of frames.
    response.headers = {{"Content-Type", "text/html; charset=utf-8"},
                        {"Cache-Control", "no-store"},
                        {"X-Frame-Options", "DENY"},
                        {"Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'"}};
    response.body = doc.toUtf8();
    return response;
}

// Both parts are escaped, including double quotes, so a value that came from a request cannot
// close the attribute and add markup.
QString hidden(const QString &name, const QString &value)
{
    return QStringLiteral("<input type=\"hidden\" name=\"%1\" value=\"%2\">").arg(html(name), html(value));
}

} // namespace

// msg is a sentence for the user, error_code a fixed word that a program can compare.
HttpResponse authError(int status, const QString &message, const QString &code)
{
    return HttpResponse::json(status, compactJson(QJsonObject{{QStringLiteral("msg"), message},
                                                              {QStringLiteral("error_code"), code}}));
}

AuthService::AuthService(BackendContext &context, QObject *owner)
    : _ctx(context)
    , _owner(owner)
{
}

// Decides on the announced length alone. A value equal to the limit still passes, and nullopt
// means there is no objection.
std::optional<HttpResponse> AuthService::screenHead(const HttpRequest &, const QStringList &, qint64 contentLength)
{
    // Sign-in forms are a few short fields.
    if (contentLength > BackendLimits::authBodyBytes)
        return authError(413, QStringLiteral("The request is too large."), QStringLiteral("too_large"));
    return std::nullopt;
}

// The order of the checks matters: the browser page comes first because it has no key, then the
// key, then the one GET that needs no body, and last the calls that need a JSON object. Handlers
// may keep a copy of the responder and answer after this method has returned.
void AuthService::handle(const HttpRequest &request, const QStringList &rest, const Responder &responder)
{
    const QString path = rest.join(u'/');
    try {
        // The provider page is opened in a browser, which carries no key.
        if (path == QLatin1String("authorize")) {
            if (request.method == "GET")
                authorizePage(request, responder);
            else if (request.method == "POST")
                authorizeForm(request, responder);
            else
                responder.send(authError(405, QStringLiteral("This address does not take that method."), QStringLiteral("method_not_allowed")));
            return;
        }
        // Covers the paths below this point, including unknown ones, so a caller without the key
        // gets 401 and not 404.
        if (!sameSecret(QString::fromUtf8(request.header("apikey")), _ctx.settings.publishableKey)) {
            responder.send(authError(401, QStringLiteral("This app is not allowed to use the sign-in service. Update the app and try again."),
                                     QStringLiteral("bad_apikey")));
            return;
        }
        // Handled before the body is parsed, because a GET normally has none and would end in the
        // bad_json reply.
        if (path == QLatin1String("user") && request.method == "GET") {
            currentUser(request, responder);
            return;
        }
        // Logout also passes through here, so its request needs a body that parses as an object
        // even though logout() does not read it.
        const auto body = jsonObjectBody(request.body);
        if (!body) {
            responder.send(authError(400, QStringLiteral("The request was not valid. Update the app and try again."), QStringLiteral("bad_json")));
            return;
        }
        // Path and verb are matched together, so a known path with the wrong verb falls through to
        // 404. Only "authorize" answers 405.
        if (request.method == "POST" && path == QLatin1String("signup"))
            signUp(*body, responder);
        else if (request.method == "POST" && path == QLatin1String("otp"))
            sendCode(*body, responder);
        else if (request.method == "POST" && path == QLatin1String("verify"))
            verify(*body, responder);
        else if (request.method == "POST" && path == QLatin1String("token")) {
            // The grant type is read from the query string, not from the JSON body:
            // "token?grant_type=password" leads to passwordGrant().
            const QString grant = request.query(QStringLiteral("grant_type"));
            if (grant == QLatin1String("password"))
                passwordGrant(*body, responder);
            else if (grant == QLatin1String("refresh_token"))
                refreshGrant(*body, responder);
            else if (grant == QLatin1String("pkce"))
                pkceGrant(*body, responder);
            else
                responder.send(authError(400, QStringLiteral("That sign-in method is not supported."), QStringLiteral("unsupported_grant_type")));
        } else if (request.method == "POST" && path == QLatin1String("logout"))
            logout(request, responder);
        else if (request.method == "PUT" && path == QLatin1String("user"))
            changePassword(request, *body, responder);
        else
            responder.send(authError(404, QStringLiteral("There is nothing here."), QStringLiteral("not_found")));
    } catch (const DbError &e) {
        // The store's own text goes to the log only, and the client gets a general sentence. This
        // covers errors thrown before handle() returns; the password callbacks need their own
        // catch.
        logLine(QStringLiteral("Sign-in service store failure: ") + QString::fromUtf8(e.what()));
        responder.send(authError(500, QStringLiteral("Something went wrong on our side. Please try again."), QStringLiteral("unexpected_failure")));
    }
}

// Stores the hash of a new code and then mails the plain one. The row is written before the mail
// is sent, so callers hold a Transaction and commit only when this returns true; otherwise a code
// nobody received would stay open.
bool AuthService::mailCode(const QString &userId, const QString &email, const QString &kind)
{
    const QString code = randomDigits(6);
    // The user id is part of the hashed text, so equal codes of two users have different hashes.
    // takeCode() must build exactly the same text, with the id in lower case and a colon before
    // the code. Earlier codes are not touched and stay open until used, expired or out of tries.
    _ctx.db.exec(QStringLiteral("INSERT INTO email_codes (user_id, kind, code_hash, expires_at) VALUES (?, ?, ?, ?)"),
                 {userId, kind, tokenHash(userId.toLower() + u':' + code), nowSeconds() + kCodeLifetime});
    const bool signup = kind == QLatin1String("signup");
    const QString subject = signup ? QStringLiteral("Your Vimbo Zorli sign-up code") : QStringLiteral("Your Vimbo Zorli sign-in code");
    const QString body = (signup ? QStringLiteral("Welcome to Vimbo Zorli! Your sign-up code is ") : QStringLiteral("Your sign-in code is "))
        + code + QStringLiteral(".\n\nIt works for 15 minutes. If you did not ask for it, you can ignore this message.");
    // The result tells whether the outbox took the message, and callers turn false into an error
    // reply.
    return _ctx.outbox.send(email, subject, body);
}

// Returns true once for a matching open code and uses it up. It writes in both outcomes, so the
// caller has to commit after a false result too, or the counted try is lost.
bool AuthService::takeCode(const QString &userId, const QString &kind, const QString &code)
{
    const double now = nowSeconds();
    // Spaces around a pasted code are dropped before hashing; mailCode() hashed the bare digits.
    const QString hash = tokenHash(userId.toLower() + u':' + code.trimmed());
    const Row match = _ctx.db.row(QStringLiteral("SELECT id FROM email_codes WHERE user_id = ? AND kind = ? AND code_hash = ? "
                                                 "AND used = 0 AND attempts < ? AND expires_at > ?"),
                                  {userId, kind, hash, kCodeTries, now});
    // The count is raised after the lookup. A code that starts at 0 and meets five wrong tries
    // stands at 5, and "attempts < 5" no longer finds it on the sixth, even if that one is right.
    if (match.isEmpty()) {
        // Every wrong try counts against all open codes, so guessing runs out quickly.
        _ctx.db.exec(QStringLiteral("UPDATE email_codes SET attempts = attempts + 1 WHERE user_id = ? AND kind = ? AND used = 0"),
                     {userId, kind});
        return false;
    }
    // Closes all codes of this user and kind, not just the matching one, so an older mail cannot
    // be used after a newer one.
    _ctx.db.exec(QStringLiteral("UPDATE email_codes SET used = 1 WHERE user_id = ? AND kind = ?"), {userId, kind});
    return true;
}

// Creates an unconfirmed account, or takes over one that was never confirmed, and mails a code. No
// session starts here; that happens in verify(). The reply is sent from the hashing callback,
// unless the input is refused before.
void AuthService::signUp(const QJsonObject &body, const Responder &responder)
{
    const auto email = normalizeEmail(body.value(QStringLiteral("email")).toString());
    const QString password = body.value(QStringLiteral("password")).toString();
    if (!email) {
        responder.send(authError(400, QStringLiteral("Please enter a valid email address."), QStringLiteral("validation_failed")));
        return;
    }
    if (password.size() < kMinPassword || password.size() > kMaxPassword) {
        responder.send(authError(400, QStringLiteral("Please use a password of at least 8 characters."), QStringLiteral("weak_password")));
        return;
    }
    const Row existing = _ctx.db.row(QStringLiteral("SELECT confirmed FROM users WHERE email = ?"), {*email});
    // An early answer that spares the costly hash. An existing but unconfirmed account goes on, so
    // a user who lost the first mail can sign up again.
    if (!existing.isEmpty() && existing[0].toInt() != 0) {
        responder.send(authError(400, QStringLiteral("An account with this email already exists. Sign in instead."), QStringLiteral("user_already_exists")));
        return;
    }
    // The request body does not outlive this call, so the callback takes copies of the address and
    // the responder.
    hashPasswordLater(_owner, password, _ctx.settings.hashCost, [this, email = *email, responder](const QString &hash) {
        try {
            // An empty hash means the hashing failed. Storing it would leave an account that
            // passwordGrant() treats as having no password.
            if (hash.isEmpty()) {
                responder.send(authError(500, QStringLiteral("Something went wrong on our side. Please try again."), QStringLiteral("unexpected_failure")));
                return;
            }
            // Groups the account row and the code row. The returns below that skip commit() keep
            // neither, so a failed mail does not leave a half-made account.
            Transaction tx(_ctx.db);
            // Looked up again because another request may have created or confirmed the account
            // while the hash was being computed.
            const Row user = _ctx.db.row(QStringLiteral("SELECT id, confirmed FROM users WHERE email = ?"), {email});
            QString userId;
            if (user.isEmpty()) {
                userId = randomUuid();
                _ctx.db.exec(QStringLiteral("INSERT INTO users (id, email, password_hash, confirmed, created_at) VALUES (?, ?, ?, 0, ?)"),
                             {userId, email, hash, nowSeconds()});
            } else if (user[1].toInt() != 0) {
                responder.send(authError(400, QStringLiteral("An account with this email already exists. Sign in instead."), QStringLiteral("user_already_exists")));
                return;
            } else {
                // Not yet confirmed: whoever confirms the code owns the address, so the newest
                // password wins.
                userId = user[0].toString();
                _ctx.db.exec(QStringLiteral("UPDATE users SET password_hash = ? WHERE id = ?"), {hash, userId});
            }
            if (!mailCode(userId, email, QStringLiteral("signup"))) {
                responder.send(authError(500, QStringLiteral("We could not send the email. Please try again."), QStringLiteral("email_failed")));
                return;
            }
            // Committed before the reply, so the account and its code are in place when the client
            // sends the code to verify().
            tx.commit();
            logLine(QStringLiteral("Sign-up code sent for account ") + userId);
            responder.send(HttpResponse::json(200, compactJson(QJsonObject{{QStringLiteral("id"), userId},
                                                                           {QStringLiteral("email"), email},
                                                                           {QStringLiteral("confirmation_sent_at"), nowSeconds()}})));
        } catch (const DbError &e) {
            logLine(QStringLiteral("Sign-up failed in the store: ") + QString::fromUtf8(e.what()));
            responder.send(authError(500, QStringLiteral("Something went wrong on our side. Please try again."), QStringLiteral("unexpected_failure")));
        }
    });
}

// Mails a sign-in code to an existing account. The stored kind is "email", so verify() finds it
// for the types "email" and "magiclink" but not for "signup".
void AuthService::sendCode(const QJsonObject &body, const Responder &responder)
{
    const auto email = normalizeEmail(body.value(QStringLiteral("email")).toString());
    if (!email) {
        responder.send(authError(400, QStringLiteral("Please enter a valid email address."), QStringLiteral("validation_failed")));
        return;
    }
    // Opened before the code is written, so a mail that cannot be sent also discards the new code
    // row.
    Transaction tx(_ctx.db);
    const Row user = _ctx.db.row(QStringLiteral("SELECT id FROM users WHERE email = ?"), {*email});
    if (user.isEmpty()) {
        // Codes never create accounts.
        responder.send(authError(400, QStringLiteral("No account uses this email address. Create an account first."), QStringLiteral("otp_disabled")));
        return;
    }
    if (!mailCode(user[0].toString(), *email, QStringLiteral("email"))) {
        responder.send(authError(500, QStringLiteral("We could not send the email. Please try again."), QStringLiteral("email_failed")));
        return;
    }
    tx.commit();
    responder.send(HttpResponse::json(200, "{}"));
}

// Trades a mailed code for a session, for sign-up as well as sign-in. A missing field, an unknown
// address and a wrong or expired code all get the same reply.
void AuthService::verify(const QJsonObject &body, const Responder &responder)
{
    const auto email = normalizeEmail(body.value(QStringLiteral("email")).toString());
    const QString code = body.value(QStringLiteral("token")).toString();
    const QString type = body.value(QStringLiteral("type")).toString();
    // Maps the client's type to the kind stored by mailCode(). An unknown type leaves kind empty
    // and is refused below before the database is asked.
    QString kind;
    if (type == QLatin1String("signup"))
        kind = QStringLiteral("signup");
    else if (type == QLatin1String("email") || type == QLatin1String("magiclink"))
        kind = QStringLiteral("email");
    if (!email || kind.isEmpty() || code.isEmpty()) {
        responder.send(authError(400, QStringLiteral("That code is wrong or has expired. Ask for a new one."), QStringLiteral("otp_expired")));
        return;
    }
    Transaction tx(_ctx.db);
    const Row user = _ctx.db.row(QStringLiteral("SELECT id, email FROM users WHERE email = ?"), {*email});
    // takeCode() runs only if the address has an account, because the || stops at an empty row;
    // user[0] would not exist there.
    if (user.isEmpty() || !takeCode(user[0].toString(), kind, code)) {
        tx.commit(); // keep the counted try
        responder.send(authError(400, QStringLiteral("That code is wrong or has expired. Ask for a new one."), QStringLiteral("otp_expired")));
        return;
    }
    // A code that reached the mailbox proves the address.
    _ctx.db.exec(QStringLiteral("UPDATE users SET confirmed = 1 WHERE id = ?"), {user[0]});
    // Made in the same transaction that uses up the code. If creating the session throws, commit()
    // is not reached and the code is not spent for nothing.
    const QJsonObject session = _ctx.sessions.create(user[0].toString(), user[1].toString());
    tx.commit();
    responder.send(sessionReply(session));
}

// Checks the cheap conditions first and leaves the password comparison to a callback, which then
// opens the session. An unknown address, an account without a password and a wrong password share
// one reply.
void AuthService::passwordGrant(const QJsonObject &body, const Responder &responder)
{
    const auto email = normalizeEmail(body.value(QStringLiteral("email")).toString());
    const QString password = body.value(QStringLiteral("password")).toString();
    const QString wrong = QStringLiteral("Wrong email or password.");
    // Only emptiness and the upper limit are tested. The minimum length is a rule for setting a
    // password, in signUp() and changePassword().
    if (!email || password.isEmpty() || password.size() > kMaxPassword) {
        responder.send(authError(400, wrong, QStringLiteral("invalid_credentials")));
        return;
    }
    const Row user = _ctx.db.row(QStringLiteral("SELECT id, email, password_hash, confirmed FROM users WHERE email = ?"), {*email});
    // Accounts created by authorizeForm() have NULL here, which toString() turns into an empty
    // string. They are refused like a wrong password and can sign in by code instead.
    const QString stored = user.isEmpty() ? QString() : user[2].toString();
    if (stored.isEmpty()) {
        responder.send(authError(400, wrong, QStringLiteral("invalid_credentials")));
        return;
    }
    verifyPasswordLater(_owner, stored,
                        password, [this, user, stored, responder, wrong](bool ok) {
                            // Needs its own catch: when the callback runs after handle() has
                            // returned, the one there no longer applies.
                            try {
                                if (!ok) {
                                    responder.send(authError(400, wrong, QStringLiteral("invalid_credentials")));
                                    return;
                                }
                                // Tested after the password, so only someone who knows the
                                // password learns that the account is waiting for confirmation.
                                // The value is from the row read before the comparison began.
                                if (user[3].toInt() == 0) {
                                    responder.send(authError(400, QStringLiteral("Please confirm your email first with the code we sent you."),
                                                             QStringLiteral("email_not_confirmed")));
                                    return;
                                }
                                Transaction tx(_ctx.db);
                                // The account may have been removed while the password was being
                                // compared; without this look a session could be created for a
                                // missing user.
                                if (_ctx.db.row(QStringLiteral("SELECT 1 FROM users WHERE id = ?"), {user[0]}).isEmpty()) {
                                    responder.send(authError(400, wrong, QStringLiteral("invalid_credentials")));
                                    return;
                                }
                                const QJsonObject session = _ctx.sessions.create(user[0].toString(), user[1].toString());
                                tx.commit();
                                responder.send(sessionReply(session));
                            } catch (const DbError &e) {
                                logLine(QStringLiteral("Sign-in failed in the store: ") + QString::fromUtf8(e.what()));
                                responder.send(authError(500, QStringLiteral("Something went wrong on our side. Please try again."),
                                                         QStringLiteral("unexpected_failure")));
                            }
                        });
}

// Leaves the whole exchange to the session store, which returns no value when it refuses the
// token. A missing field arrives there as an empty string.
void AuthService::refreshGrant(const QJsonObject &body, const Responder &responder)
{
    const auto session = _ctx.sessions.refresh(body.value(QStringLiteral("refresh_token")).toString());
    if (!session) {
        responder.send(authError(400, QStringLiteral("Your session has ended. Please sign in again."), QStringLiteral("refresh_token_not_found")));
        return;
    }
    responder.send(sessionReply(*session));
}

// Last step of the browser sign-in. The app shows the code from the redirect together with the
// verifier it kept to itself; a program that only saw the redirect lacks the verifier and gets no
// session.
void AuthService::pkceGrant(const QJsonObject &body, const Responder &responder)
{
    const QString code = body.value(QStringLiteral("auth_code")).toString();
    const QString verifier = body.value(QStringLiteral("code_verifier")).toString();
    const QString failed = QStringLiteral("Google sign-in didn't work. Please try again or use your email.");
    // PKCE sets 43 to 128 characters for a verifier. Input outside the limits is turned away
    // before the code is looked up, so such a request does not use the code up.
    if (code.isEmpty() || code.size() > 200 || verifier.size() < 43 || verifier.size() > 128) {
        responder.send(authError(400, failed, QStringLiteral("bad_code_verifier")));
        return;
    }
    Transaction tx(_ctx.db);
    // Has to be read before the DELETE below removes the row. The join also gives no row if the
    // user is gone.
    const Row row = _ctx.db.row(QStringLiteral("SELECT a.user_id, a.challenge, a.expires_at, u.email FROM auth_codes a "
                                               "JOIN users u ON u.id = a.user_id WHERE a.code_hash = ?"),
                                {tokenHash(code)});
    // A code is good for one exchange, right or wrong.
    _ctx.db.exec(QStringLiteral("DELETE FROM auth_codes WHERE code_hash = ? OR expires_at < ?"), {tokenHash(code), nowSeconds()});
    // Expiry is inclusive: a code made at second 1000 expires at 1300 and is refused from 1300 on.
    // The row is tested for emptiness first, since the other conditions index into it.
    if (row.isEmpty() || row[2].toDouble() <= nowSeconds() || !sameSecret(pkceChallenge(verifier), row[1].toString())) {
        // Commits on the failure path as well; otherwise the deletion would be lost and the code
        // could be tried again with another verifier.
        tx.commit();
        responder.send(authError(400, failed, QStringLiteral("bad_code_verifier")));
        return;
    }
    const QJsonObject session = _ctx.sessions.create(row[0].toString(), row[3].toString());
    tx.commit();
    responder.send(sessionReply(session));
}

// Ends only the session behind the bearer token; the user's other sessions go on.
void AuthService::logout(const HttpRequest &request, const Responder &responder)
{
    const auto caller = _ctx.sessions.authenticate(bearer(request));
    if (!caller) {
        responder.send(authError(401, QStringLiteral("You are already signed out."), QStringLiteral("no_session")));
        return;
    }
    // Ending the session and detaching its devices succeed or fail together. The device rows stay,
    // but no longer point to a session.
    Transaction tx(_ctx.db);
    _ctx.sessions.end(caller->sessionId);
    _ctx.db.exec(QStringLiteral("UPDATE devices SET session_id = NULL WHERE session_id = ?"), {caller->sessionId});
    tx.commit();
    responder.send(HttpResponse::empty(204));
}

// Tells the client who its bearer token belongs to. The address is read from the users table, not
// from the session.
void AuthService::currentUser(const HttpRequest &request, const Responder &responder)
{
    const auto caller = _ctx.sessions.authenticate(bearer(request));
    if (!caller) {
        responder.send(authError(401, QStringLiteral("Please sign in again."), QStringLiteral("no_session")));
        return;
    }
    // value() below gives an empty string if the account row is missing, where indexing would run
    // out of range.
    const Row user = _ctx.db.row(QStringLiteral("SELECT id, email FROM users WHERE id = ?"), {caller->userId});
    responder.send(HttpResponse::json(200, compactJson(QJsonObject{{QStringLiteral("id"), user.value(0).toString()},
                                                                   {QStringLiteral("email"), user.value(1).toString()}})));
}

// The account is taken from the bearer token, never from the body, so a caller can only set the
// password of the signed-in account.
void AuthService::changePassword(const HttpRequest &request, const QJsonObject &body, const Responder &responder)
{
    const auto caller = _ctx.sessions.authenticate(bearer(request));
    if (!caller) {
        responder.send(authError(401, QStringLiteral("Please sign in again."), QStringLiteral("no_session")));
        return;
    }
    const QString password = body.value(QStringLiteral("password")).toString();
    if (password.size() < kMinPassword || password.size() > kMaxPassword) {
        responder.send(authError(400, QStringLiteral("Please use a password of at least 8 characters."), QStringLiteral("weak_password")));
        return;
    }
    // Copied out because caller is a local that is gone once this method returns, while the
    // callback may run later.
    const QString userId = caller->userId;
    hashPasswordLater(_owner, password, _ctx.settings.hashCost, [this, userId, responder](const QString &hash) {
        try {
            // Checked before the UPDATE, so a failed hash leaves the old password in force.
            if (hash.isEmpty()) {
                responder.send(authError(500, QStringLiteral("Something went wrong on our side. Please try again."), QStringLiteral("unexpected_failure")));
                return;
            }
            _ctx.db.exec(QStringLiteral("UPDATE users SET password_hash = ? WHERE id = ?"), {hash, userId});
            const Row user = _ctx.db.row(QStringLiteral("SELECT id, email FROM users WHERE id = ?"), {userId});
            responder.send(HttpResponse::json(200, compactJson(QJsonObject{{QStringLiteral("id"), user.value(0).toString()},
                                                                           {QStringLiteral("email"), user.value(1).toString()}})));
        } catch (const DbError &e) {
            logLine(QStringLiteral("Password change failed in the store: ") + QString::fromUtf8(e.what()));
            responder.send(authError(500, QStringLiteral("Something went wrong on our side. Please try again."), QStringLiteral("unexpected_failure")));
        }
    });
}

// First step of the browser sign-in: checks the app's parameters and shows the form that asks for
// an address. Nothing is stored yet; the parameters travel on as hidden fields to authorizeForm().
void AuthService::authorizePage(const HttpRequest &request, const Responder &responder)
{
    const QString provider = request.query(QStringLiteral("provider"));
    const QString redirectText = request.query(QStringLiteral("redirect_to"));
    const QString challenge = request.query(QStringLiteral("code_challenge"));
    const QString method = request.query(QStringLiteral("code_challenge_method")).toLower();
    // Checked before everything else because the later errors are reported by redirecting to this
    // address. Without an allowed one, the error can only be shown as a page.
    const auto redirectTo = allowedRedirect(redirectText);
    if (!redirectTo) {
        responder.send(page(400, QStringLiteral("Vimbo Zorli"),
                            QStringLiteral("<h1>This sign-in link is not valid</h1><p class=\"error\">The redirect address is not allowed. "
                                           "Go back to Vimbo Zorli and try again.</p>")));
        return;
    }
    if (provider != QLatin1String("google")) {
        responder.send(redirect(302, redirectWith(*redirectTo, {{QStringLiteral("error"), QStringLiteral("unsupported_provider")},
                                                               {QStringLiteral("error_description"), QStringLiteral("Unsupported provider: provider is not enabled")}})));
        return;
    }
    // A SHA-256 digest has 32 bytes, which base64url without padding writes as 43 characters. The
    // method was lowered above, so "S256" and "s256" both pass.
    if (method != QLatin1String("s256") || challenge.size() != 43 || !isIdentifier(challenge)) {
        responder.send(redirect(302, redirectWith(*redirectTo, {{QStringLiteral("error"), QStringLiteral("invalid_request")},
                                                               {QStringLiteral("error_description"), QStringLiteral("A code challenge (S256) is required")}})));
        return;
    }
    // The Cancel button carries formnovalidate, because the required email field would otherwise
    // keep the browser from submitting an empty form.
    const QString form = QStringLiteral(
        "<h1>Continue to Vimbo Zorli</h1><p>Which email address do you want to continue as? We will send a code to it.</p>"
        "<form method=\"post\" action=\"authorize\">%1%2%3"
        "<input type=\"email\" name=\"email\" required autofocus placeholder=\"you@example.com\" autocomplete=\"email\">"
        "<div><button class=\"quiet\" type=\"submit\" name=\"action\" value=\"cancel\" formnovalidate>Cancel</button>"
        "<button type=\"submit\" name=\"action\" value=\"email\">Send code</button></div></form>")
                             .arg(hidden(QStringLiteral("redirect_to"), redirectText), hidden(QStringLiteral("code_challenge"), challenge),
                                  hidden(QStringLiteral("provider"), provider));
    responder.send(page(200, QStringLiteral("Vimbo Zorli"), form));
}

// Handles the posts of both pages. The action field picks the step: "cancel" returns to the app,
// "email" mails a code and shows the second page, "code" checks it and redirects with a one-time
// code for pkceGrant().
void AuthService::authorizeForm(const HttpRequest &request, const Responder &responder)
{
    // If a field occurs twice, the later value replaces the earlier one.
    QHash<QString, QString> form;
    for (const auto &[key, value] : formDecode(request.body))
        form.insert(key, value);
    // Hidden fields come back from the browser and may have been changed there, so the checks of
    // authorizePage() are repeated here.
    const auto redirectTo = allowedRedirect(form.value(QStringLiteral("redirect_to")));
    if (!redirectTo) {
        responder.send(page(400, QStringLiteral("Vimbo Zorli"),
                            QStringLiteral("<h1>This sign-in link is not valid</h1><p class=\"error\">The redirect address is not allowed.</p>")));
        return;
    }
    const QString action = form.value(QStringLiteral("action"));
    // Placed before the challenge check, so cancelling works whatever the other fields hold.
    if (action == QLatin1String("cancel")) {
        responder.send(redirect(303, redirectWith(*redirectTo, {{QStringLiteral("error"), QStringLiteral("access_denied")},
                                                               {QStringLiteral("error_description"), QStringLiteral("The user cancelled the sign-in")}})));
        return;
    }
    const QString challenge = form.value(QStringLiteral("code_challenge"));
    if (challenge.size() != 43 || !isIdentifier(challenge)) {
        responder.send(redirect(303, redirectWith(*redirectTo, {{QStringLiteral("error"), QStringLiteral("invalid_request")},
                                                               {QStringLiteral("error_description"), QStringLiteral("A code challenge (S256) is required")}})));
        return;
    }
    // Builds the page that asks for the code, used for the first showing and after a wrong try. An
    // empty problem gives status 200 and no error line, any other text 400 and that line. It
    // captures by reference, so it must not be kept beyond this call.
    const auto codeForm = [&](const QString &flow, const QString &email, const QString &problem) {
        return page(problem.isEmpty() ? 200 : 400, QStringLiteral("Vimbo Zorli"),
                    QStringLiteral("<h1>Check your email</h1><p>We sent a code to %1. Enter it to continue.</p>%2"
                                   "<form method=\"post\" action=\"authorize\">%3%4%5"
                                   "<input name=\"code\" inputmode=\"numeric\" autocomplete=\"one-time-code\" required autofocus placeholder=\"123456\">"
                                   "<div><button class=\"quiet\" type=\"submit\" name=\"action\" value=\"cancel\" formnovalidate>Cancel</button>"
                                   "<button type=\"submit\" name=\"action\" value=\"code\">Continue</button></div></form>")
                        .arg(html(email),
                             problem.isEmpty() ? QString() : QStringLiteral("<p class=\"error\">%1</p>").arg(html(problem)),
                             hidden(QStringLiteral("redirect_to"), form.value(QStringLiteral("redirect_to"))),
                             hidden(QStringLiteral("code_challenge"), challenge), hidden(QStringLiteral("flow"), flow)));
    };

    if (action == QLatin1String("email")) {
        const auto email = normalizeEmail(form.value(QStringLiteral("email")));
        if (!email) {
            responder.send(page(400, QStringLiteral("Vimbo Zorli"),
                                QStringLiteral("<h1>Continue to Vimbo Zorli</h1><p class=\"error\">Please enter a valid email address.</p>"
                                               "<p>Go back and try again.</p>")));
            return;
        }
        // The address must be proven by a code before a provider code is handed out, so nobody
        // can continue as someone else's address.
        const QString flow = randomToken();
        const QString code = randomDigits(6);
        Transaction tx(_ctx.db);
        // Expired attempts are cleared whenever a new one starts, which keeps abandoned ones from
        // piling up.
        _ctx.db.exec(QStringLiteral("DELETE FROM provider_flows WHERE expires_at < ?"), {nowSeconds()});
        // The code is hashed together with the flow token, so it fits this attempt only. Challenge
        // and redirect address are stored too, so the second step can rely on the values from the
        // first and not on the form.
        _ctx.db.exec(QStringLiteral("INSERT INTO provider_flows (id, email, challenge, redirect_to, code_hash, expires_at) VALUES (?, ?, ?, ?, ?, ?)"),
                     {tokenHash(flow), *email, challenge, redirectTo->toString(), tokenHash(flow + u':' + code), nowSeconds() + kCodeLifetime});
        // When the outbox refuses the mail, the return skips commit(), and the new attempt is not
        // kept.
        if (!_ctx.outbox.send(*email, QStringLiteral("Your Vimbo Zorli sign-in code"),
                              QStringLiteral("Your sign-in code is ") + code
                                  + QStringLiteral(".\n\nIt works for 15 minutes. If you did not ask for it, you can ignore this message."))) {
            responder.send(page(500, QStringLiteral("Vimbo Zorli"), QStringLiteral("<h1>We could not send the email</h1><p>Please try again.</p>")));
            return;
        }
        tx.commit();
        responder.send(codeForm(flow, *email, {}));
        return;
    }

    if (action == QLatin1String("code")) {
        const QString flow = form.value(QStringLiteral("flow"));
        const QString code = form.value(QStringLiteral("code")).trimmed();
        Transaction tx(_ctx.db);
        const Row row = _ctx.db.row(QStringLiteral("SELECT email, challenge, redirect_to, code_hash, attempts, expires_at FROM provider_flows WHERE id = ?"),
                                    {tokenHash(flow)});
        // Wrong tries are counted per attempt: the fifth raises the count to 5 and still shows the
        // form again, the sixth ends here. The stored challenge must equal the posted one, so an
        // attempt cannot be continued for a different challenge.
        if (row.isEmpty() || row[5].toDouble() <= nowSeconds() || row[4].toInt() >= kCodeTries || row[1].toString() != challenge) {
            tx.commit();
            responder.send(page(400, QStringLiteral("Vimbo Zorli"),
                                QStringLiteral("<h1>This sign-in has expired</h1><p>Go back to Vimbo Zorli and start again.</p>")));
            return;
        }
        const QString email = row[0].toString();
        if (!sameSecret(tokenHash(flow + u':' + code), row[3].toString())) {
            _ctx.db.exec(QStringLiteral("UPDATE provider_flows SET attempts = attempts + 1 WHERE id = ?"), {tokenHash(flow)});
            // Without this commit the raised count would be lost and tries would not run out.
            tx.commit();
            responder.send(codeForm(flow, email, QStringLiteral("That code is wrong. Check your email and try again.")));
            return;
        }
        // The attempt is removed in the same transaction that creates the one-time code, so one
        // mailed code leads to at most one of them.
        _ctx.db.exec(QStringLiteral("DELETE FROM provider_flows WHERE id = ?"), {tokenHash(flow)});
        Row user = _ctx.db.row(QStringLiteral("SELECT id FROM users WHERE email = ?"), {email});
        QString userId;
        if (user.isEmpty()) {
            userId = randomUuid();
            // The address was just proven by the code, so the account starts confirmed. Its
            // password stays NULL until changePassword() sets one.
            _ctx.db.exec(QStringLiteral("INSERT INTO users (id, email, password_hash, confirmed, created_at) VALUES (?, ?, NULL, 1, ?)"),
                         {userId, email, nowSeconds()});
        } else {
            userId = user[0].toString();
            _ctx.db.exec(QStringLiteral("UPDATE users SET confirmed = 1 WHERE id = ?"), {userId});
        }
        // The app receives the plain code in the redirect and the table keeps its hash. The
        // challenge goes along with it, for pkceGrant() to compare with the verifier.
        const QString authCode = randomToken();
        _ctx.db.exec(QStringLiteral("INSERT INTO auth_codes (code_hash, user_id, challenge, expires_at) VALUES (?, ?, ?, ?)"),
                     {tokenHash(authCode), userId, challenge, nowSeconds() + kAuthCodeLifetime});
        // Must precede the redirect, since the app may come to exchange the code as soon as it
        // receives it.
        tx.commit();
        // Prefers the address stored when the attempt began over the one in the form. It is
        // checked once more, and the form's address, checked above, serves if the stored one does
        // not pass.
        const auto stored = allowedRedirect(row[2].toString());
        responder.send(redirect(303, redirectWith(stored ? *stored : *redirectTo, {{QStringLiteral("code"), authCode}})));
        return;
    }
    // Reached when action is missing or unknown.
    responder.send(page(400, QStringLiteral("Vimbo Zorli"), QStringLiteral("<h1>Something went wrong</h1><p>Go back to Vimbo Zorli and try again.</p>")));
}

} // namespace zq::backend
