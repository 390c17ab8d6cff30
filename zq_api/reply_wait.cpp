/*
 * Lets a coroutine wait for a network reply. A reply that is gone or already far enough skips the
 * wait; otherwise await_suspend ties the reply's signals and an optional timer to one shared
 * State. Whichever event comes first calls fire, which drops the others and queues the resume, and
 * await_resume then reads the outcome from that State.
 */
#include "zq_api/reply_wait_p.h"

#include <QCoreApplication>

namespace zq::detail {

ReplyWait::ReplyWait(QNetworkReply *reply, Timers &timers, double seconds, bool headersSuffice)
    : _reply(reply), _timers(timers), _seconds(seconds), _headersSuffice(headersSuffice)
{
}

bool ReplyWait::hasHeaders(const QNetworkReply *reply)
{
    // A finished reply counts even without a status, since a failed connection may never bring
    // one.
    return reply->isFinished() || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

bool ReplyWait::await_ready() const
{
    if (!_reply)
        return true;
    return _headersSuffice ? hasHeaders(_reply) : _reply->isFinished();
}

void ReplyWait::State::fire(bool byTimeout)
{
    if (fired)
        return;
    fired = true;
    timedOut = byTimeout;
    for (const auto &connection : connections)
        QObject::disconnect(connection);
    connections.clear();
    if (timer)
        timers->cancel(timer);
    // Resume on a fresh turn of the loop, never inside the reply's own signal: what the exchange does
    // next may end with its client, and the network manager with it.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [resume = handle] { resume.resume(); }, Qt::QueuedConnection);
}

void ReplyWait::await_suspend(std::coroutine_handle<> handle)
{
    _state = std::make_shared<State>();
    _state->handle = handle;
    _state->timers = &_timers;
    // The state is held weakly, so an event arriving after this awaiter is gone does nothing.
    std::weak_ptr<State> weak = _state;
    auto onEvent = [weak] {
        if (auto state = weak.lock())
            state->fire(false);
    };
    QNetworkReply *reply = _reply.data();
    if (_headersSuffice) {
        _state->connections << QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, onEvent);
        _state->connections << QObject::connect(reply, &QIODevice::readyRead, reply, onEvent);
    }
    _state->connections << QObject::connect(reply, &QNetworkReply::finished, reply, onEvent);
    _state->connections << QObject::connect(reply, &QObject::destroyed, onEvent);
    if (_seconds > 0) {
        _state->timer = _timers.singleShot(_seconds, [weak] {
            if (auto state = weak.lock()) {
                // This timer is already spent, and zero keeps fire from cancelling it.
                state->timer = 0;
                state->fire(true);
            }
        });
    }
}

} // namespace zq::detail
