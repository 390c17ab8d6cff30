#include "app/shell/single_instance.h"

#include "app/state/one_shot.h"
#include "zq_core/timers.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <utility>

namespace zq {

namespace {

const QByteArray greeting = QByteArrayLiteral("vimbozorli-instance");
constexpr double answerWait = 1.0;

void serve(QTcpServer *server, std::function<void()> onShow)
{
    QObject::connect(server, &QTcpServer::newConnection, server, [server, onShow = std::move(onShow)] {
        while (QTcpSocket *client = server->nextPendingConnection()) {
            client->write(greeting + '\n');
            const QMetaObject::Connection reading =
                QObject::connect(client, &QTcpSocket::readyRead, client, [client, onShow] {
                    // Each chunk is looked at alone, one character per byte.
                    if (QString::fromLatin1(client->readAll()).contains(QLatin1String("show")) && onShow)
                        onShow();
                });
            // A peer that closes raises an error first: stop reading, but still let the
            // connection go once it is closed.
            QObject::connect(client, &QTcpSocket::errorOccurred, client, [client, reading] {
                QObject::disconnect(reading);
                if (client->state() == QAbstractSocket::UnconnectedState)
                    client->deleteLater();
            });
            QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        }
    });
}

// The first chunk the running copy sends, or nothing within the wait.
QCoro::Task<QByteArray> firstChunk(quint16 port, Timers &timers, std::unique_ptr<QTcpSocket> &socket)
{
    auto shot = std::make_shared<OneShot>();
    auto chunk = std::make_shared<QByteArray>();
    QObject::connect(socket.get(), &QTcpSocket::readyRead, socket.get(), [shot, chunk, raw = socket.get()] {
        if (shot->open())
            *chunk = raw->readAll();
        shot->complete();
    });
    QObject::connect(socket.get(), &QTcpSocket::errorOccurred, socket.get(), [shot] { shot->complete(); });
    QObject::connect(socket.get(), &QTcpSocket::disconnected, socket.get(), [shot] { shot->complete(); });
    const Timers::Id timeout = timers.singleShot(answerWait, [shot] { shot->complete(); });
    socket->connectToHost(QHostAddress::LocalHost, port);
    OneShot::Waiting waiting = shot->wait();
    co_await waiting;
    timers.cancel(timeout);
    co_return *chunk;
}

} // namespace

QCoro::Task<bool> claimSingleInstance(quint16 port, std::function<void()> onShow, Timers &timers,
                                      std::function<void(int)> exit)
{
    // Owned by the application object: the claim lasts as long as the process.
    auto *server = new QTcpServer(QCoreApplication::instance());
    if (server->listen(QHostAddress::LocalHost, port)) {
        serve(server, std::move(onShow));
        co_return true;
    }
    delete server;

    auto socket = std::make_unique<QTcpSocket>();
    const QByteArray chunk = co_await firstChunk(port, timers, socket);
    const bool ours = chunk.startsWith(greeting);
    if (ours) {
        socket->write("show\n");
        socket->flush();
        socket->waitForBytesWritten(1000);
    }
    socket->disconnect();
    socket->close();
    // We may be running inside the socket's own readyRead: it is deleted once that returns.
    socket.release()->deleteLater();
    if (ours && exit)
        exit(0);
    co_return true;
}

} // namespace zq
