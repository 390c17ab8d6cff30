#pragma once

#include "backend/backend_limits.h"
#include "backend/secrets.h"

#include <QString>
#include <QStringList>

#include <optional>

#ifndef ZQ_BACKEND_DEFAULT_APIKEY
#define ZQ_BACKEND_DEFAULT_APIKEY "zq-local-publishable-key"
#endif

namespace zq::backend {

// Everything the backend takes from its command line.
struct BackendSettings {
    QString host = QStringLiteral("127.0.0.1");
    quint16 port = 54321;           // 0 picks a free port and prints it
    QString dataDir;                // the SQLite file, the outbox and the log live here
    int tokenLifetime = 3600;       // seconds an access token stays valid
    int holdSeconds = 25;           // how long a long poll is held before 304
    int zorliAllowance = 50;        // free assistant answers per account and UTC day
    int connectionsPerPeer = BackendLimits::maxConnectionsPerPeer; // open HTTP connections from one address
    QString publishableKey = QStringLiteral(ZQ_BACKEND_DEFAULT_APIKEY);
    HashCost hashCost = HashCost::standard;

    // Parses the arguments (argv[0] first); on a bad option gives nothing and sets `error`.
    static std::optional<BackendSettings> fromArguments(const QStringList &arguments, QString *error);
    static QString defaultDataDir();
};

} // namespace zq::backend
