#pragma once

// Players for the sync engine's tests: a fine one, a coarse one, and a gate that holds their calls.

#include "zq_api/deferred.h"
#include "zq_watch/coarse_player.h"
#include "zq_watch/watch_player.h"

#include <QStringList>

#include <stdexcept>

namespace zq::testing {

class FakePlayer : public WatchPlayer {
public:
    bool ready() const override { return isReady; }
    std::optional<qint64> duration() const override { return length; }
    qint64 position() const override { return at; }
    bool playing() const override { return isPlaying; }

    QCoro::Task<void> play() override
    {
        calls.append(QStringLiteral("play"));
        co_await hold();
        isPlaying = true;
    }
    QCoro::Task<void> pause() override
    {
        calls.append(QStringLiteral("pause"));
        co_await hold();
        isPlaying = false;
    }
    QCoro::Task<void> seek(qint64 position) override
    {
        calls.append(QStringLiteral("seek %1").arg(position));
        if (failSeek)
            throw std::runtime_error("the player refused");
        co_await hold();
        at = position;
    }

    // While a gate is set, every call waits for it to open.
    void closeGate() { gate.emplace(); }
    void openGate()
    {
        if (gate)
            std::exchange(gate, std::nullopt)->resolve(true);
    }

    bool isReady = true;
    std::optional<qint64> length;
    qint64 at = 0;
    bool isPlaying = false;
    bool failSeek = false;
    QStringList calls;

private:
    QCoro::Task<void> hold()
    {
        if (!gate)
            co_return;
        const Deferred<bool> wait = *gate;
        co_await wait;
    }

    std::optional<Deferred<bool>> gate;
};

class FakeCoarsePlayer final : public FakePlayer, public CoarsePlayer {
};

} // namespace zq::testing
