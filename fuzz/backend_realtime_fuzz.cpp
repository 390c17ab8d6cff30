// Frames a realtime socket sends the local backend, one per line, on a fresh connection each input:
// joins (with "$TOKEN_A" or "$TOKEN_B" for a user's token, topic "realtime:watch:party-1"),
// broadcasts, presence, token updates, heartbeats and whatever else. Whatever it is sent, a
// connection ends at worst itself.

#include "backend/realtime_connection.h"
#include "fuzz/backend_under_fuzz.h"
#include "fuzz/fuzz_support.h"

#include <QCoreApplication>
#include <QWebSocket>

using namespace zq;

namespace {

fuzz::BackendUnderFuzz *backendUnderFuzz = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::startApplication();
    backendUnderFuzz = new fuzz::BackendUnderFuzz();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::BackendUnderFuzz &backend = *backendUnderFuzz;
    const QByteArray input = backend.withTokens(fuzz::bytesOf(data, size));
    // Sockets never connected: what the service sends goes nowhere, and the frames arrive as the
    // socket's own signal delivers them.
    auto *socket = new QWebSocket();
    new backend::RealtimeConnection(socket, backend.realtime());
    for (const QByteArray &line : input.split('\n'))
        emit socket->textMessageReceived(QString::fromUtf8(line));
    emit socket->disconnected();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    backend.tick();
    return 0;
}
