#pragma once

#include "zq_core/timers.h"

#include <QMetaObject>
#include <QNetworkReply>
#include <QPointer>

#include <coroutine>
#include <memory>

namespace zq::detail {

// Suspends until a reply has its status and headers (`headersSuffice`) or has finished, or until
// `seconds` pass on the injected timers (no limit when `seconds` <= 0). Resumes true unless the
// time ran out, always on a later turn of the event loop. The time is counted on our timers, not by
// Qt, so tests can run it in virtual time.
class ReplyWait {
public:
    ReplyWait(QNetworkReply *reply, Timers &timers, double seconds, bool headersSuffice);

    bool await_ready() const;
    void await_suspend(std::coroutine_handle<> handle);
    bool await_resume() const { return !_state || !_state->timedOut; }

    // True once the reply carries a status, or has finished.
    static bool hasHeaders(const QNetworkReply *reply);

private:
    struct State {
        std::coroutine_handle<> handle;
        bool fired = false;
        bool timedOut = false;
        Timers *timers = nullptr;
        Timers::Id timer = 0;
        QList<QMetaObject::Connection> connections;
        void fire(bool byTimeout);
    };

    QPointer<QNetworkReply> _reply;
    Timers &_timers;
    double _seconds;
    bool _headersSuffice;
    std::shared_ptr<State> _state;
};

} // namespace zq::detail
