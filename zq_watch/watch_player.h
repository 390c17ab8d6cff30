#pragma once

#include <QCoroTask>
#include <QtGlobal>

#include <optional>

namespace zq {

// What the sync engine drives: any player of the party's media. Times are milliseconds.
class WatchPlayer {
public:
    virtual ~WatchPlayer() = default;

    // A medium is loaded and can be driven.
    virtual bool ready() const = 0;
    virtual std::optional<qint64> duration() const = 0;
    virtual qint64 position() const = 0;
    virtual bool playing() const = 0;

    virtual QCoro::Task<void> play() = 0;
    virtual QCoro::Task<void> pause() = 0;
    virtual QCoro::Task<void> seek(qint64 position) = 0;
};

} // namespace zq
