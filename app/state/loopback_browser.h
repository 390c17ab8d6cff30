#pragma once

#include "app/state/auth_browser.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;

namespace zq {

class OneShot;
class Timers;

// The desktop's browser step: the user's own browser, and a short-lived HTTP listener on the
// loopback address for the redirect.
class LoopbackBrowser final : public AuthBrowser {
public:
    static constexpr double timeout = 300.0;
    // Opens an address in the default browser; false when it could not.
    using Opener = std::function<bool(const QUrl &)>;

    // `timers` must outlive the browser.
    LoopbackBrowser(Opener opener, Timers &timers);
    ~LoopbackBrowser() override;

    QCoro::Task<QUrl> prepare() override;
    QCoro::Task<QUrl> authenticate(QUrl authorizeUrl) override;

    // The page the browser shows once the redirect arrived.
    static QByteArray signedInPage();

private:
    void _answer(QTcpSocket *socket);
    void _close();

    Opener _opener;
    Timers &_timers;
    std::unique_ptr<QTcpServer> _server;
    QList<QPointer<QTcpSocket>> _connections; // accepted while the server listened
    std::shared_ptr<OneShot> _pending;
    std::shared_ptr<QUrl> _callback;
};

} // namespace zq
