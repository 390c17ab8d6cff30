#pragma once

#include "zq_api/moment.h"
#include "zq_api/profile.h"
#include "zq_api/snapshot.h"
#include "zq_core/catalogue.h"
#include "zq_core/clock.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace zq {

// One queued full-window spark.
struct SparkShow {
    Spark spark;
    QString text;     // the moment's text, empty when it has none
    Profile from;     // the sender; for a preview, the user
    bool partner = false;
};

// The moment engine of the central state: folds each snapshot into what the user experiences when
// moments arrive (remembered ids, moments missed while away, arrivals, the spark queue) and keeps
// the account's last-seen time. It holds no snapshot and sends nothing; AppState feeds it.
class MomentEngine {
public:
    struct Hooks {
        std::function<void(const Moment &, const Profile &)> arrival;
        std::function<bool()> sparksAllowed;
        std::function<double(const QString &)> readLastSeen; // account id → epoch seconds, 0 when none
        std::function<void(const QString &, double)> writeLastSeen;
    };

    // `catalogue` and `clock` must outlive the engine; every hook is given.
    MomentEngine(const Catalogue &catalogue, Clock &clock, Hooks hooks);
    MomentEngine(const MomentEngine &) = delete;
    MomentEngine &operator=(const MomentEngine &) = delete;

    // Folds one snapshot in: by the entering (`later` false) or by a pass of the sync loop. The first
    // fold after entering raises no arrival and queues no spark; it only remembers and collects missed.
    void fold(const Snapshot &snapshot, bool later);

    // Takes out the moments missed from that friend, oldest first; empty when there are none.
    QList<Moment> takeMissed(const QString &friendId);
    // One replayed missed moment: its arrival, then its spark when sparks are allowed. True when a
    // spark was queued.
    bool replay(const Moment &moment, const Profile &sender);

    // Queues a preview of the spark; false (nothing queued) while sparks are not allowed.
    bool preview(const Spark &spark, const Profile &profile, const QString &text, bool partner);
    // Drops the head of the queue; false when the queue was empty.
    bool finishShow();
    std::optional<SparkShow> showing() const;

    // Sign-out: nothing of the account stays, and the next fold is a first one.
    void forget();

    const QSet<QString> &seen() const { return _seen; }
    // Missed moments per upper-cased sender id, oldest first.
    const QMap<QString, QList<Moment>> &missed() const { return _missed; }
    // The spark queue; its head is what the player shows.
    const QList<SparkShow> &shows() const { return _shows; }

private:
    // Queues the moment's spark when it names one of the catalogue and sparks are allowed.
    bool queueSpark(const Moment &moment, const Profile &sender);

    const Catalogue &_catalogue;
    Clock &_clock;
    Hooks _hooks;

    QSet<QString> _seen;
    QMap<QString, QList<Moment>> _missed;
    QList<SparkShow> _shows;
    bool _firstSync = true;
};

} // namespace zq
