#pragma once

// The local backend's route groups in this process, on a store in a temporary folder with two signed-in
// users who are friends and share a watch party, so that fuzzed requests and frames get past the
// token check and reach the readers of their bodies. Inputs name the users' tokens as "$TOKEN_A"
// and "$TOKEN_B" (replaced before use); the party is "party-1".

#include "backend/backend_server.h"
#include "backend/realtime_service.h"

#include <QByteArray>
#include <QObject>
#include <QTemporaryDir>

#include <memory>

namespace zq::fuzz {

class BackendUnderFuzz {
public:
    BackendUnderFuzz();
    ~BackendUnderFuzz();

    // The request's group answers it (the answer goes nowhere, as to a client that left).
    void dispatch(const backend::HttpRequest &request);
    backend::RealtimeService &realtime() { return *_realtime; }
    // The placeholders replaced by the users' tokens.
    QByteArray withTokens(QByteArray bytes) const;
    QByteArray tokenA() const { return _tokenA; }
    // A fresh store and fresh users every so many inputs, so what fuzzed requests add never piles up.
    void tick();

private:
    void open();
    void close();

    QTemporaryDir _folder; // in memory where it can be: a disk's syncs would make slow inputs look like hangs
    int _generation = 0;
    int _inputs = 0;
    std::unique_ptr<backend::BackendContext> _context;
    std::unique_ptr<QObject> _owner; // of the password work still running
    std::unique_ptr<backend::HttpServer> _http;
    std::vector<std::unique_ptr<backend::RouteGroup>> _groups;
    backend::RealtimeService *_realtime = nullptr;
    QByteArray _tokenA;
    QByteArray _tokenB;
};

} // namespace zq::fuzz
