#pragma once

#include "zq_core/virtual_time.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QThread>

#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace zq::testing {

struct RunOptions {
    // Real milliseconds the event loop must stay quiet before virtual time may jump to the next timer;
    // it lets replies from a real server (answered on Qt's network thread) arrive before a virtual
    // time-out could fire, even on a loaded machine. Tests without any network may lower it.
    int quietMs = 120;
    // A guard against a test that can never finish.
    int realLimitMs = 20000;
};

namespace detail {

template <typename T>
struct Outcome {
    bool done = false;
    std::exception_ptr error;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
};

template <typename T>
QCoro::Task<void> drive(QCoro::Task<T> task, Outcome<T> *outcome)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
        } else {
            outcome->value.emplace(co_await std::move(task));
        }
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
}

// One pass over the event loop; true when something happened.
inline bool pumpOnce()
{
    QCoreApplication::sendPostedEvents();
    auto *dispatcher = QAbstractEventDispatcher::instance();
    return dispatcher && dispatcher->processEvents(QEventLoop::AllEvents);
}

} // namespace detail

// Runs a task to completion on the event loop. With virtual time, whenever the loop has been quiet
// for a moment, time jumps to the next due timer, so a 30 s wait takes milliseconds.
// The task's exception, if any, is rethrown here.
template <typename T>
T runTask(QCoro::Task<T> task, VirtualTime *time = nullptr, RunOptions options = {})
{
    detail::Outcome<T> outcome;
    auto driver = detail::drive(std::move(task), &outcome);
    QElapsedTimer real;
    real.start();
    QElapsedTimer quiet;
    quiet.start();
    while (!outcome.done) {
        if (real.elapsed() > options.realLimitMs)
            throw std::runtime_error("runTask: the task did not finish");
        if (detail::pumpOnce()) {
            quiet.restart();
            continue;
        }
        if (time && time->pending() > 0 && quiet.elapsed() >= options.quietMs) {
            time->advanceToNext();
            quiet.restart();
            continue;
        }
        QThread::msleep(1);
    }
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome.value);
}

// Pumps the event loop until `condition` holds (real time, bounded); true when it held.
template <typename Condition>
bool pumpUntil(Condition condition, int realLimitMs = 5000)
{
    QElapsedTimer real;
    real.start();
    while (!condition()) {
        if (real.elapsed() > realLimitMs)
            return false;
        if (!detail::pumpOnce())
            QThread::msleep(1);
    }
    return true;
}

// Pumps the event loop until the condition holds; whenever nothing has happened for a moment
// (replies from a real server arrive first), virtual time moves on to the next timer.
template <typename Condition>
bool settle(VirtualTime &time, Condition condition, int realLimitMs = 20000)
{
    QElapsedTimer real;
    real.start();
    QElapsedTimer quiet;
    quiet.start();
    while (!condition()) {
        if (real.elapsed() > realLimitMs)
            return false;
        if (detail::pumpOnce()) {
            quiet.restart();
            continue;
        }
        if (quiet.elapsed() >= 250 && time.pending() > 0) {
            time.advanceToNext();
            quiet.restart();
            continue;
        }
        QThread::msleep(1);
    }
    return true;
}

} // namespace zq::testing
