#pragma once

#include "backend/backend_limits.h"
#include "backend/backend_server.h"

#include <QObject>

namespace zq::backend {

// The free assistant under /functions/v1/zorli-chat: a signed-in account asks, and gets an answer
// from a fixed table while its daily allowance lasts. Only the daily counts are kept; no chat text
// is stored or logged.
class ZorliService : public QObject, public RouteGroup {
    Q_OBJECT
public:
    static constexpr qsizetype maxBodyBytes = BackendLimits::zorliBodyBytes;

    ZorliService(BackendContext &context, QObject *parent = nullptr);

    QStringList prefix() const override
    {
        return {QStringLiteral("functions"), QStringLiteral("v1"), QStringLiteral("zorli-chat")};
    }
    void handle(const HttpRequest &request, const QStringList &rest, const Responder &responder) override;
    std::optional<HttpResponse> screenHead(const HttpRequest &head, const QStringList &rest, qint64 contentLength) override;

private:
    // The answer that the head alone decides; `caller` is set when the token is valid.
    std::optional<HttpResponse> refusalOf(const HttpRequest &head, const QStringList &rest, qint64 contentLength,
                                          std::optional<Caller> *caller);

    BackendContext &_ctx;
};

} // namespace zq::backend
