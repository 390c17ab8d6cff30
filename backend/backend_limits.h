#pragma once

#include <QtGlobal>

namespace zq::backend {

// What one client may take of the local backend, in one place: the bytes it makes the backend
// hold, the connections it opens and what it stores. Whatever a client sends, it ends at worst
// its own connection.
struct BackendLimits {
    // HTTP
    static constexpr int maxHeaderBytes = 32 * 1024;
    static constexpr qint64 maxBodyBytes = 8 * 1024 * 1024;           // no route takes more
    static constexpr qint64 maxBufferedBodyBytes = 32 * 1024 * 1024;  // bodies being read, all connections together
    static constexpr qint64 socketReadBufferBytes = 64 * 1024;        // what a socket reads ahead of the request in hand
    static constexpr int maxConnectionsPerPeer = 1024;                // the default; --connections-per-peer sets it
    static constexpr int idleTimeoutMs = 120 * 1000;                  // keep-alive connection without a request in flight

    // Bodies each route takes, refused from the request head when longer.
    static constexpr qint64 authBodyBytes = 64 * 1024;
    static constexpr qint64 relayBodyBytes = 1024 * 1024;
    static constexpr qint64 zorliBodyBytes = 64 * 1024;

    // Avatar pictures: a PNG per pose the app uploads, each within these, and all of one user's together.
    static constexpr qint64 pictureBytes = 4 * 1024 * 1024;
    static constexpr int pictureSide = 1024;
    static constexpr qint64 picturesBytesPerUser = 8 * 1024 * 1024;

    // Realtime
    static constexpr qsizetype realtimeFrameBytes = 64 * 1024;
    static constexpr int realtimeFramesPerSecond = 200;
    static constexpr int realtimeChannelsPerSocket = 16;
    static constexpr int realtimeHeartbeatMs = 60 * 1000;
    static constexpr qint64 realtimeUnsentBytes = 4 * 1024 * 1024;   // past this a socket that does not read is closed
    static constexpr int realtimeSocketsPerUser = 8;                  // sockets holding channels of one account
};

} // namespace zq::backend
