/*
 * Stands in for a room's two outside partners, steered through public fields that a test sets
 * beforehand. The link stores its callbacks before it waits or fails, so a test can deliver
 * messages while opening is still held. The video takes its readiness from the table of lengths,
 * which must be filled before the load. Only loading tells the watchers; after play, pause or seek
 * the test calls notify itself.
 */
#pragma once

// A room's channel and video player for tests: the channel records what the room sends and hands
// the test its callbacks; the player loads at once whatever it was told the length of.

#include "zq_watch/completion.h"
#include "zq_watch/room_player.h"
#include "zq_watch/watch_link.h"

#include <QJsonDocument>
#include <QMap>
#include <QStringList>

#include <exception>
#include <memory>
#include <vector>

namespace zq::testing {

class FakeLink : public WatchLink {
public:
    QCoro::Task<void> open(QString name, QJsonObject presence, MessageCallback onMessage, PresenceCallback onPresence,
                           StatusCallback onStatus) override
    {
        opened = name;
        me = presence;
        message = std::move(onMessage);
        // The parameter hides the member of the same name, so this-> is needed.
        this->presence = std::move(onPresence);
        status = std::move(onStatus);
        // The gate belongs to the test and must live until the opening has passed it. The failure
        // is read afterwards, so it can still be set while the opening is held.
        if (gate)
            co_await *gate;
        if (failure)
            std::rethrow_exception(failure);
    }
    void send(const OrderedJson &m) override
    {
        // QJsonObject does not keep the order of keys, so tests can check fields here but not
        // their order.
        sent.append(QJsonDocument::fromJson(m.toJson()).object());
        *kept = sent;
    }
    QCoro::Task<void> close() override
    {
        ++closed;
        co_return;
    }

    int count(const QString &type) const
    {
        int n = 0;
        for (const QJsonObject &m : sent)
            n += m.value("t").toString() == type;
        return n;
    }

    QString opened;
    QJsonObject me;
    MessageCallback message;
    PresenceCallback presence;
    StatusCallback status;
    QList<QJsonObject> sent;
    // What was sent, readable after the room dropped its link.
    std::shared_ptr<QList<QJsonObject>> kept = std::make_shared<QList<QJsonObject>>();
    int closed = 0;
    std::exception_ptr failure;
    Completion *gate = nullptr;
};

// Loads whatever it is told to know, at once.
class FakeVideo : public RoomPlayer {
public:
    QCoro::Task<void> load(QString source) override
    {
        loads.append(source);
        // A source missing from the table leaves the player not ready, with an error. Position and
        // playing carry over from the previous load.
        _ready = lengths.contains(source);
        _duration = lengths.value(source);
        notify();
        co_return;
    }
    bool loading() const override { return false; }
    std::optional<QString> error() const override { return _ready ? std::nullopt : std::optional<QString>(QStringLiteral("Nope.")); }
    // The owner is ignored and the connection is empty, so a watcher cannot be disconnected;
    // whatever it captured must outlive the last notify.
    QMetaObject::Connection watch(QObject *, std::function<void()> changed) override
    {
        watchers.push_back(std::move(changed));
        return {};
    }
    std::optional<VideoView> view() override { return std::nullopt; }
    bool ready() const override { return _ready; }
    std::optional<qint64> duration() const override { return _ready ? std::optional<qint64>(_duration) : std::nullopt; }
    qint64 position() const override { return _position; }
    bool playing() const override { return _playing; }
    QCoro::Task<void> play() override
    {
        _playing = true;
        co_return;
    }
    QCoro::Task<void> pause() override
    {
        _playing = false;
        co_return;
    }
    // The position moves only here, even while playing, and is not held to the duration.
    QCoro::Task<void> seek(qint64 position) override
    {
        _position = position;
        co_return;
    }
    void dispose() override { ++disposed; }
    void notify()
    {
        // A watcher must not add another one from inside its call, as growing the vector would
        // break this loop.
        for (auto &watcher : watchers)
            watcher();
    }

    QMap<QString, qint64> lengths;
    QStringList loads;
    int disposed = 0;
    std::vector<std::function<void()>> watchers;

private:
    bool _ready = false;
    qint64 _duration = 0;
    qint64 _position = 0;
    bool _playing = false;
};

} // namespace zq::testing
