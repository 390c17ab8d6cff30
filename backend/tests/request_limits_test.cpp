// What the HTTP side of the backend holds for clients that send large or unfinished bodies or open
// many connections: a body the head already refuses is answered at once and never held, all bodies
// in reading share one cap, and one peer opens a bounded number of connections.

#include "backend/backend_limits.h"

#include "zq_testing/local_backend.h"
#include "zq_testing/run_task.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using zq::backend::BackendLimits;
using zq::testing::LocalBackend;
using zq::testing::pumpUntil;
using zq::testing::TestUser;

namespace {

constexpr int kRealLimitMs = 20000;
constexpr qint64 kMiB = 1024 * 1024;

// A raw connection that sends a request head and reads whatever comes back.
struct Raw {
    Raw(quint16 port, const QByteArray &head)
    {
        socket.connectToHost(QHostAddress::LocalHost, port);
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { answer += socket.readAll(); });
        QObject::connect(&socket, &QTcpSocket::disconnected, [this] { closed = true; });
        socket.write(head);
    }
    bool answered() const { return answer.contains("\r\n\r\n"); }
    int status() const { return answer.split(' ').value(1).toInt(); }
    QByteArray body() const { return answer.mid(answer.indexOf("\r\n\r\n") + 4); }

    QTcpSocket socket;
    QByteArray answer;
    bool closed = false;
};

QByteArray head(const QByteArray &method, const QByteArray &path, qint64 length, const QString &token = {},
                const QByteArray &type = "application/json")
{
    QByteArray out = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " + type + "\r\nContent-Length: "
        + QByteArray::number(length) + "\r\n";
    if (!token.isEmpty())
        out += "Authorization: Bearer " + token.toUtf8() + "\r\n";
    return out + "\r\n";
}

// Sends `bytes` of body on every socket, a MiB at a time, as fast as each takes it; gives the bytes
// that left on all of them together.
qint64 sendBodies(std::vector<std::unique_ptr<Raw>> &raws, qint64 bytes)
{
    const QByteArray chunk(kMiB, 'b');
    std::vector<qint64> sent(raws.size(), 0);
    pumpUntil([&] {
        bool done = true;
        for (size_t i = 0; i < raws.size(); ++i) {
            QTcpSocket &socket = raws[i]->socket;
            if (raws[i]->closed)
                continue;
            if (socket.state() != QAbstractSocket::ConnectedState) {
                done = false;
                continue;
            }
            if (sent[i] < bytes && socket.bytesToWrite() < kMiB) {
                socket.write(chunk.left(std::min(kMiB, bytes - sent[i])));
                sent[i] += std::min(kMiB, bytes - sent[i]);
            }
            done = done && sent[i] >= bytes && socket.bytesToWrite() == 0;
        }
        return done;
    }, 120000);
    qint64 total = 0;
    for (size_t i = 0; i < raws.size(); ++i)
        total += sent[i] - raws[i]->socket.bytesToWrite();
    return total;
}

} // namespace

TEST(RequestLimits, WhatTheHeadDecidesIsAnsweredBeforeTheBody)
{
    LocalBackend backend;
    const TestUser ada = backend.createRegisteredUser(QStringLiteral("Ada"));
    struct Case {
        const char *name;
        QByteArray method;
        QByteArray path;
        qint64 length;
        QString token;
        int status;
        QString error;
    };
    const QList<Case> cases{
        {"the assistant without a token", "POST", "/functions/v1/zorli-chat", 8 * kMiB, {}, 401, "Please sign in again."},
        {"the assistant, one byte over its limit", "POST", "/functions/v1/zorli-chat", BackendLimits::zorliBodyBytes + 1,
         ada.accessToken, 413, "That conversation is too long for Zorli."},
        {"the relay without a token", "POST", "/functions/v1/relay/v2/moments", 8 * kMiB, {}, 401,
         "Your session has ended. Please sign in again."},
        {"the relay with a forged token", "PUT", "/functions/v1/relay/v2/avatar/main", 4 * kMiB, "forged", 401,
         "Your session has ended. Please sign in again."},
        {"a relay call over 1 MiB", "POST", "/functions/v1/relay/v2/moments", kMiB + 1, ada.accessToken, 400,
         "That is too large to send."},
        {"a picture over 4 MiB", "PUT", "/functions/v1/relay/v2/avatar/main", 4 * kMiB + 1, ada.accessToken, 413,
         "That picture is too large."},
        {"sign-up over 64 KiB", "POST", "/auth/v1/signup", 64 * 1024 + 1, {}, 413, "The request is too large."},
    };
    for (const Case &c : cases) {
        Raw raw(backend.port(), head(c.method, c.path, c.length, c.token));
        ASSERT_TRUE(pumpUntil([&] { return raw.answered(); }, kRealLimitMs)) << c.name;
        EXPECT_EQ(raw.status(), c.status) << c.name;
        const QJsonObject body = QJsonDocument::fromJson(raw.body()).object();
        EXPECT_EQ(body.value("error").toString() + body.value("msg").toString(), c.error) << c.name;
    }
    // Under its limit a body is read and handled as before.
    const QByteArray small = R"({"messages":[{"role":"user","content":"hi"}],"mode":"chat","kind":"chat"})";
    Raw fine(backend.port(), head("POST", "/functions/v1/zorli-chat", small.size(), ada.accessToken) + small);
    ASSERT_TRUE(pumpUntil([&] { return fine.answered() && fine.body().endsWith('}'); }, kRealLimitMs));
    EXPECT_EQ(fine.status(), 200);
}

TEST(RequestLimits, UnfinishedBodiesFromAnyoneLeaveTheBackendsMemoryAsItWas)
{
    LocalBackend backend;
    backend.createRegisteredUser(QStringLiteral("Ada"));
    const qint64 before = backend.memory("VmRSS");
    ASSERT_GT(before, 0);
    backend.resetPeakMemory();
    // 48 connections without a token, each announcing 8 MiB to the assistant and sending 7.
    std::vector<std::unique_ptr<Raw>> raws;
    for (int i = 0; i < 48; ++i)
        raws.push_back(std::make_unique<Raw>(backend.port(), head("POST", "/functions/v1/zorli-chat", 8 * kMiB)));
    // Each is answered from its head, before a byte of its body is sent.
    ASSERT_TRUE(pumpUntil([&] { return std::all_of(raws.begin(), raws.end(), [](const auto &raw) { return raw->answered(); }); },
                          kRealLimitMs));
    for (const auto &raw : raws)
        EXPECT_EQ(raw->status(), 401);
    EXPECT_EQ(sendBodies(raws, 7 * kMiB), 48 * 7 * kMiB);
    const qint64 grown = std::max(backend.memory("VmHWM"), backend.memory("VmRSS")) - before;
    std::printf("backend resident before %lld KiB, peak growth %lld KiB\n", before / 1024, grown / 1024);
    EXPECT_LT(grown, 16 * kMiB);
}

TEST(RequestLimits, BodiesInReadingShareOneCapAndAPeerOpensABoundedNumberOfConnections)
{
    // A small limit of connections, so the test stays within any process's open files.
    zq::testing::LocalBackendOptions options;
    options.connectionsPerPeer = 64;
    LocalBackend backend(options);
    const TestUser ada = backend.createRegisteredUser(QStringLiteral("Ada"));
    const qint64 before = backend.memory("VmRSS");
    backend.resetPeakMemory();
    // Twelve signed-in pictures of 4 MiB, each one byte short: 48 MiB would be held without a cap.
    std::vector<std::unique_ptr<Raw>> raws;
    for (int i = 0; i < 12; ++i)
        raws.push_back(std::make_unique<Raw>(backend.port(), head("PUT", "/functions/v1/relay/v2/avatar/main", 4 * kMiB, ada.accessToken, "image/png")));
    sendBodies(raws, 4 * kMiB - 1);
    EXPECT_TRUE(pumpUntil([&] {
        return std::any_of(raws.begin(), raws.end(), [](const auto &raw) {
            return raw->status() == 503 && raw->body().contains("The server is busy. Try again soon.");
        });
    }, kRealLimitMs));
    const qint64 grown = std::max(backend.memory("VmHWM"), backend.memory("VmRSS")) - before;
    std::printf("backend resident before %lld KiB, peak growth %lld KiB\n", before / 1024, grown / 1024);
    EXPECT_LT(grown, BackendLimits::maxBufferedBodyBytes + 16 * kMiB);
    raws.clear();

    // Connections from one address beyond the limit are closed unanswered; the others are served.
    std::vector<std::unique_ptr<Raw>> many;
    for (int i = 0; i < options.connectionsPerPeer + 8; ++i)
        many.push_back(std::make_unique<Raw>(backend.port(), "GET /nothing HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    ASSERT_TRUE(pumpUntil([&] { return std::all_of(many.begin(), many.end(), [](const auto &raw) { return raw->answered() || raw->closed; }); },
                          kRealLimitMs));
    const auto served = std::count_if(many.begin(), many.end(), [](const auto &raw) { return raw->answered(); });
    EXPECT_LE(served, options.connectionsPerPeer);
    // Less the connections of this test still open (or not yet seen closed) from the same address.
    EXPECT_GE(served, options.connectionsPerPeer - 24);
    many.clear();
    EXPECT_TRUE(pumpUntil([&] { return backend.relay(ada, "GET", QStringLiteral("v2/avatars")).status == 200; }, kRealLimitMs));
}
