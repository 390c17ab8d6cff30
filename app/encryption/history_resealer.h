#pragma once

#include "zq_api/relay_client.h"
#include "zq_core/lifetime_guard.h"
#include "zq_core/ordered_json.h"
#include "zq_core/timers.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace zq {

// Re-seals the user's own older plain moments once this device's keys are in use. Replies show them;
// each is noted, and a pass seals and sends at most 40 of them, 150 ms apart. An entry that cannot be
// sealed yet keeps its place for a later pass.
class HistoryResealer {
public:
    struct Hooks {
        std::function<std::shared_ptr<RelayClient>()> relay; // the session's client; raises when there is none
        std::function<bool()> ready;                         // the keys are in use
        std::function<QString(const std::optional<QString> &)> chargeFor;
        // The other members of a circle, none when the circle is unknown.
        std::function<std::optional<QStringList>(const QString &)> circleReaders;
        // An envelope for the readers and the user, none when someone's keys are missing.
        std::function<QCoro::Task<std::optional<OrderedJson>>(QString, QString, QStringList, OrderedJson)> seal;
        std::function<void(const QString &)> log; // one line
    };

    // `timers` must outlive the re-sealer; every hook is given.
    HistoryResealer(Timers &timers, Hooks hooks);
    HistoryResealer(const HistoryResealer &) = delete;
    HistoryResealer &operator=(const HistoryResealer &) = delete;

    // Notes a moment of a reply, of kind "direct" or "circle", when it is plain and the user's own.
    void note(const QJsonObject &item, const QString &kind, const std::optional<QString> &userId);
    bool pending() const { return !_order.isEmpty(); }
    // One pass; a call while a pass runs returns at once.
    QCoro::Task<void> seal();
    // Forgets everything of the session; a pass still out ends quietly.
    void clear();

private:
    void forget(const QString &key);

    Timers &_timers;
    Hooks _hooks;

    QStringList _order;                   // upper-cased ids, in the order noted
    QHash<QString, QJsonObject> _pending; // upper-cased id → the moment, with its "kind"
    bool _sealing = false;

    // Renewed by every clear: a pass holds a token of the period it started in.
    LifetimeGuard _period;
};

} // namespace zq
