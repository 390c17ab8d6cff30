#pragma once

#include "backend/backend_server.h"

#include <QJsonObject>
#include <QObject>

namespace zq::backend {

// The sign-in service under /auth/v1: password accounts confirmed by an e-mailed code, sign-in
// codes, refresh with rotation, sign-out, password change, and the provider sign-in page with
// its PKCE code exchange. Errors are {"msg": "<sentence for the user>", "error_code": "..."}.
class AuthService : public RouteGroup {
public:
    AuthService(BackendContext &context, QObject *owner);

    QStringList prefix() const override { return {QStringLiteral("auth"), QStringLiteral("v1")}; }
    void handle(const HttpRequest &request, const QStringList &rest, const Responder &responder) override;
    std::optional<HttpResponse> screenHead(const HttpRequest &head, const QStringList &rest, qint64 contentLength) override;

private:
    void signUp(const QJsonObject &body, const Responder &responder);
    void sendCode(const QJsonObject &body, const Responder &responder);
    void verify(const QJsonObject &body, const Responder &responder);
    void passwordGrant(const QJsonObject &body, const Responder &responder);
    void refreshGrant(const QJsonObject &body, const Responder &responder);
    void pkceGrant(const QJsonObject &body, const Responder &responder);
    void logout(const HttpRequest &request, const Responder &responder);
    void changePassword(const HttpRequest &request, const QJsonObject &body, const Responder &responder);
    void currentUser(const HttpRequest &request, const Responder &responder);
    void authorizePage(const HttpRequest &request, const Responder &responder);
    void authorizeForm(const HttpRequest &request, const Responder &responder);

    // Stores a new code for the user and e-mails it; false when the mail could not be written.
    bool mailCode(const QString &userId, const QString &email, const QString &kind);
    // True when `code` is an unused, unexpired code of that kind; counts a wrong try.
    bool takeCode(const QString &userId, const QString &kind, const QString &code);

    BackendContext &_ctx;
    QObject *_owner;
};

// The error reply of the sign-in service.
HttpResponse authError(int status, const QString &message, const QString &code);

} // namespace zq::backend
