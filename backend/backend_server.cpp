/*
 * Ties the backend together: start opens the store, registers the route groups and then listens,
 * after which the HTTP server calls back with request heads and with requests. Both callbacks
 * choose a group by the longest matching path prefix, so the group that screens a head also
 * handles the request. The groups get a reference to one shared context, and stop drops them
 * before it closes the store.
 */
#include "backend/backend_server.h"

#include "backend/auth_service.h"
#include "backend/backend_log.h"
#include "backend/realtime_service.h"
#include "backend/relay_service.h"
#include "backend/zorli_service.h"
#include "backend/sync_hub.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTimer>

namespace zq::backend {

QByteArray compactJson(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Members initialise in declaration order, so settings has already taken over s. The lifetime must
// therefore come from settings, not from the moved-from s.
BackendContext::BackendContext(BackendSettings s)
    : settings(std::move(s))
    , sessions(db, settings.tokenLifetime)
    , hub(std::make_unique<SyncHub>())
{
    outbox.setFolder(QDir(settings.dataDir).filePath(QStringLiteral("outbox")));
}

// Defined here because the header only forward-declares SyncHub, and unique_ptr needs the full
// type to delete it.
BackendContext::~BackendContext() = default;

Backend::Backend(BackendSettings settings, QObject *parent)
    : QObject(parent)
    , _context(std::make_unique<BackendContext>(std::move(settings)))
    , _http(new HttpServer([this](const HttpRequest &request, const Responder &responder) { route(request, responder); }, this))
{
    _http->setHeadScreen([this](const HttpRequest &head, qint64 length) -> std::optional<HttpResponse> {
        QStringList rest;
        RouteGroup *group = groupFor(head, &rest);
        return group ? group->screenHead(head, rest, length) : std::nullopt;
    });
}

Backend::~Backend()
{
    stop();
}

bool Backend::start(QString *error)
{
    if (!initSodium()) {
        *error = QStringLiteral("libsodium could not start");
        return false;
    }
    try {
        _context->db.open(_context->settings.dataDir);
        // Drops what expired while the backend was not running; the timer below only fires after
        // its first interval.
        _context->sessions.sweep();
    } catch (const DbError &e) {
        *error = QString::fromUtf8(e.what());
        return false;
    }
    HttpLimits limits;
    limits.maxConnectionsPerPeer = _context->settings.connectionsPerPeer;
    _http->setLimits(limits);
    addGroup(std::make_unique<AuthService>(*_context, this));
    addGroup(std::make_unique<RelayService>(*_context, this));
    addGroup(std::make_unique<RealtimeService>(*_context, *_http, this));
    addGroup(std::make_unique<ZorliService>(*_context, this));
    // Listening comes after the groups are added, so the first request already finds its routes.
    if (!_http->listen(QHostAddress(_context->settings.host), _context->settings.port)) {
        *error = _http->errorString();
        return false;
    }
    auto *sweep = new QTimer(this);
    connect(sweep, &QTimer::timeout, this, [this] {
        // Caught here because an exception must not escape into the Qt event loop; the next tick
        // tries again.
        try {
            _context->sessions.sweep();
        } catch (const DbError &e) {
            logLine(QStringLiteral("Could not drop expired tokens: ") + QString::fromUtf8(e.what()));
        }
    });
    sweep->start(10 * 60 * 1000);
    return true;
}

void Backend::stop()
{
    _http->close();
    _groups.clear();
    _context->db.close();
}

quint16 Backend::port() const
{
    return _http->port();
}

void Backend::addGroup(std::unique_ptr<RouteGroup> group)
{
    _groups.push_back(std::move(group));
}

RouteGroup *Backend::groupFor(const HttpRequest &request, QStringList *rest) const
{
    const QStringList segments = request.segments();
    RouteGroup *best = nullptr;
    qsizetype bestLength = -1;
    for (const auto &group : _groups) {
        const QStringList prefix = group->prefix();
        // Only a strictly longer prefix replaces the best one, so on a tie the group added first
        // wins. Starting at -1 lets even an empty prefix match.
        if (prefix.size() > segments.size() || prefix.size() <= bestLength)
            continue;
        if (segments.mid(0, prefix.size()) == prefix) {
            best = group.get();
            bestLength = prefix.size();
        }
    }
    // For /auth/v1/token the prefix {auth, v1} has length 2, which leaves {token}.
    if (best)
        *rest = segments.mid(bestLength);
    return best;
}

void Backend::route(const HttpRequest &request, const Responder &responder)
{
    QStringList rest;
    RouteGroup *group = groupFor(request, &rest);
    if (!group) {
        responder.send(HttpResponse::json(404, R"({"error":"There is nothing here.","reason":"not_found"})"));
        return;
    }
    group->handle(request, rest, responder);
}

} // namespace zq::backend
