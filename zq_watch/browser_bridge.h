#pragma once

#include "zq_core/lifetime_guard.h"
#include "zq_core/timers.h"
#include "zq_watch/browser_action.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWebSocket>

#include <optional>

class QTcpServer;
class QTcpSocket;
class QWebSocketServer;

namespace zq {

class Clock;

// The app's end of the link to our browser extension: a loopback server that takes one extension
// WebSocket at a time, keeps what the tab last reported about its film, hands the user's own play,
// pause and seek in the tab to the room, and sends the room's commands to the tab.
//
// Every request head is read here before anything answers it, so a foreign page or another
// extension gets a bare 403 and never an upgrade.
class BrowserBridge : public QObject {
    Q_OBJECT
public:
    static QList<quint16> defaultPorts() { return {47811, 47812, 47813, 47814, 47815}; }
    // The extension identifiers of this build.
    static QStringList allowedExtensions();

    static constexpr const char *path = "/zq-watch";
    static constexpr qsizetype headLimit = 16 * 1024;
    static constexpr double headSeconds = 5.0;
    static constexpr qsizetype frameLimit = 1024 * 1024;
    // Text frames this long or longer are dropped.
    static constexpr qsizetype textLimit = 20000;
    static constexpr double pingSeconds = 20.0;
    // How far past the last report the position estimate runs on.
    static constexpr qint64 estimateLimit = 5000;

    BrowserBridge(const Clock &clock, Timers &timers, QList<quint16> ports = defaultPorts(),
                  QStringList allowed = allowedExtensions(), QObject *parent = nullptr);
    ~BrowserBridge() override;

    // Serves on the first free port; false when none is free.
    QCoro::Task<bool> start();
    QCoro::Task<void> stop();
    // Stops without waiting; nothing is announced afterwards.
    void dispose();
    // The port served on; zero while not serving.
    quint16 port() const;

    void open(const QString &url);
    void command(const QString &action, std::optional<qint64> position = std::nullopt);
    void duck(double level);

    bool connected() const { return _socket != nullptr; }
    // The connected extension's origin, empty without one.
    QString origin() const;
    const std::optional<QString> &service() const { return _service; }
    const std::optional<QString> &title() const { return _title; }
    const std::optional<QString> &url() const { return _url; }
    bool ready() const { return _ready; }
    bool playing() const { return _playing; }
    qint64 position() const;
    qint64 duration() const { return _duration; }
    bool blocked() const { return _blocked; }
    bool hasFilm() const;

    // Whether the Origin header's value names one of `allowed`.
    static bool originAllowed(const QString &origin, const QStringList &allowed);

signals:
    void changed();
    void action(const zq::BrowserAction &action);

private:
    void _newConnection();
    void _readHead(QTcpSocket *socket);
    void _refuse(QTcpSocket *socket);
    void _accepted();
    void _ended(QWebSocket *socket);
    void _receive(QWebSocket *socket, const QString &text);
    void _send(const QByteArray &json);
    void _notify();
    qint64 _now() const;

    const Clock &_clock;
    Timers &_timers;
    QList<quint16> _ports;
    QStringList _allowed;
    QTcpServer *_server = nullptr;
    QWebSocketServer *_upgrader = nullptr;
    QPointer<QWebSocket> _socket;
    Timers::Id _ping = 0;
    bool _disposed = false;

    std::optional<QString> _service;
    std::optional<QString> _title;
    std::optional<QString> _url;
    bool _ready = false;
    bool _playing = false;
    qint64 _position = 0;
    qint64 _duration = 0;
    qint64 _statusAt = 0;
    bool _blocked = false;
    LifetimeGuard _lifetime;
};

} // namespace zq
