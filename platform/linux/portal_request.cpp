/*
 * Turns a portal call whose result arrives later, as a D-Bus signal, into one awaitable answer.
 * call() works out the request path beforehand, subscribes to it, sends the method and then
 * suspends until answered() is emitted. _onResponse and _onVanished both lead there; whichever
 * runs first fills _answer and sets _done, and after that neither changes the answer. A failed
 * method call is thrown, while a decline or a failing desktop comes back as an Outcome.
 */
#include "platform/linux/portal_request.h"

#include "platform/screen_cast_portal.h"

#include <QCoroDBusPendingReply>
#include <QCoroSignal>
#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>

#include <memory>

namespace zq {

const QString PortalRequest::service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalRequest::path = QStringLiteral("/org/freedesktop/portal/desktop");

namespace {

const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");

} // namespace

PortalRequest::PortalRequest(QDBusConnection bus, QString handle) : _bus(std::move(bus))
{
    // A portal that goes away answers nothing: that ends the wait too.
    auto *watcher = new QDBusServiceWatcher(service, _bus, QDBusServiceWatcher::WatchForUnregistration, this);
    connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this, &PortalRequest::_onVanished);
    _listen(handle);
}

PortalRequest::~PortalRequest()
{
    if (!_handle.isEmpty())
        _bus.disconnect(service, _handle, requestInterface, QStringLiteral("Response"), this, SLOT(_onResponse(uint, QVariantMap)));
}

bool PortalRequest::_listen(const QString &handle)
{
    // Listening again moves the subscription: the former path is dropped first, or both paths
    // would feed this object.
    if (!_handle.isEmpty())
        _bus.disconnect(service, _handle, requestInterface, QStringLiteral("Response"), this, SLOT(_onResponse(uint, QVariantMap)));
    // Kept because the disconnect here and in the destructor must name the same path that was
    // connected.
    _handle = handle;
    return _bus.connect(service, handle, requestInterface, QStringLiteral("Response"), this, SLOT(_onResponse(uint, QVariantMap)));
}

void PortalRequest::_onResponse(uint response, const QVariantMap &results)
{
    if (_done)
        return;
    _done = true;
    // 0: done; 1: the user declined in the desktop's dialog; anything else: the desktop failed.
    _answer.outcome = response == 0 ? Outcome::done : response == 1 ? Outcome::cancelled : Outcome::failed;
    _answer.results = results;
    emit answered();
}

void PortalRequest::_onVanished()
{
    if (_done)
        return;
    _done = true;
    _answer.outcome = Outcome::failed;
    emit answered();
}

QCoro::Task<PortalRequest::Answer> PortalRequest::call(QDBusConnection bus, QString interface, QString method,
                                                       QVariantList arguments, QVariantMap options)
{
    static int serial = 0;
    // In process 4242 with unique name :1.57, the first call gets token zq4242_1 and a path ending
    // in /request/1_57/zq4242_1. The serial keeps calls of one process apart.
    const QString token = QStringLiteral("zq%1_%2").arg(QCoreApplication::applicationPid()).arg(++serial);
    // The portal's request object is named after our unique name and the token.
    const QString sender = bus.baseService().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
    // Held by the coroutine frame, so the subscription ends when call() returns or throws.
    std::unique_ptr<PortalRequest> request(new PortalRequest(bus, path + QStringLiteral("/request/") + sender + QLatin1Char('/') + token));
    options.insert(QStringLiteral("handle_token"), token);
    arguments.append(options);
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    QDBusPendingReply<QDBusObjectPath> reply = bus.asyncCall(message);
    co_await reply;
    if (reply.isError())
        throw ScreenCastFailure(reply.error().message().toStdString());
    // Older portals name the request object their own way.
    const QString handle = reply.value().path();
    if (handle != request->_handle && !request->_done)
        request->_listen(handle);
    // answered() comes once. If it was emitted while the reply was awaited, waiting for it now
    // would never resume, so _done is checked first.
    if (!request->_done)
        co_await qCoro(request.get(), &PortalRequest::answered);
    co_return request->_answer;
}

} // namespace zq
