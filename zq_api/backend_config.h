#pragma once

#include <QString>
#include <QUrl>

namespace zq {

// Where the backend lives; fixed for a build (CMake: ZQ_BACKEND_URL, ZQ_PUBLISHABLE_KEY).
struct BackendConfig {
    // Scheme and host (and port), no trailing slash.
    QString baseUrl;
    // Sent to the authentication service and the realtime link; the relay never sees it.
    QString publishableKey;

    // The configuration of this build.
    static BackendConfig build();
    // Any other backend (tests point at a local one); a trailing slash is dropped.
    static BackendConfig at(QString baseUrl, QString publishableKey);

    QUrl auth() const;  // <base>/auth/v1
    QUrl relay() const; // <base>/functions/v1/relay
    QUrl zorli() const; // <base>/functions/v1/zorli-chat
};

} // namespace zq
