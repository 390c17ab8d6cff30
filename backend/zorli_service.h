#pragma once

#include "backend/backend_server.h"

#include <QObject>

namespace zq::backend {

// The free assistant under /functions/v1/zorli-chat: a signed-in account asks, and gets an answer
// from a fixed table while its daily allowance lasts. Only the daily counts are kept; no chat text
// is stored or logged.
class ZorliService : public QObject, public RouteGroup {
    Q_OBJECT
public:
    static constexpr qsizetype maxBodyBytes = 64 * 1024;

    ZorliService(BackendContext &context, QObject *parent = nullptr);

    QStringList prefix() const override
    {
        return {QStringLiteral("functions"), QStringLiteral("v1"), QStringLiteral("zorli-chat")};
    }
    void handle(const HttpRequest &request, const QStringList &rest, const Responder &responder) override;

private:
    BackendContext &_ctx;
};

} // namespace zq::backend
