#pragma once

#include "backend/backend_settings.h"
#include "backend/database.h"
#include "backend/http_server.h"
#include "backend/outbox.h"
#include "backend/sessions.h"

#include <QJsonObject>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zq::backend {

class SyncHub;

// What every route group shares: the settings, the store, sessions, the outbox and the hub
// that wakes held long polls.
struct BackendContext {
    explicit BackendContext(BackendSettings s);
    ~BackendContext();

    BackendSettings settings;
    Database db;
    Sessions sessions;
    Outbox outbox;
    std::unique_ptr<SyncHub> hub;
    // Told after a party's members or state changed, so the realtime service can end the channels
    // of people who are no longer in it.
    std::function<void(const QString &partyId)> partyChanged;
};

// A family of routes under one path prefix, such as /auth/v1 or /functions/v1/relay. The
// realtime service and the assistant endpoint join as further groups (Backend::start adds them);
// a WebSocket service takes upgraded sockets through HttpServer::setUpgradeHandler and checks
// tokens with BackendContext::sessions.
class RouteGroup {
public:
    virtual ~RouteGroup() = default;
    // The decoded path segments the group answers under, e.g. {"auth", "v1"}.
    virtual QStringList prefix() const = 0;
    // `rest` holds the decoded segments after the prefix.
    virtual void handle(const HttpRequest &request, const QStringList &rest, const Responder &responder) = 0;
    // Before the body is read: the answer when the head alone decides it (no valid token, a body
    // longer than the route takes), so nobody makes the backend hold a body it will refuse.
    virtual std::optional<HttpResponse> screenHead(const HttpRequest &head, const QStringList &rest, qint64 contentLength)
    {
        (void)head;
        (void)rest;
        (void)contentLength;
        return std::nullopt;
    }
};

// The whole local backend in one process.
class Backend : public QObject {
    Q_OBJECT
public:
    explicit Backend(BackendSettings settings, QObject *parent = nullptr);
    ~Backend() override;

    // Opens the store and listens; false with a reason on failure.
    bool start(QString *error);
    void stop();
    quint16 port() const;
    BackendContext &context() { return *_context; }
    HttpServer &http() { return *_http; }

    void addGroup(std::unique_ptr<RouteGroup> group);

private:
    void route(const HttpRequest &request, const Responder &responder);
    // The group with the longest prefix of the path, and the segments after it.
    RouteGroup *groupFor(const HttpRequest &request, QStringList *rest) const;

    std::unique_ptr<BackendContext> _context;
    HttpServer *_http;
    std::vector<std::unique_ptr<RouteGroup>> _groups;
};

// Compact JSON of an object.
QByteArray compactJson(const QJsonObject &object);

} // namespace zq::backend
