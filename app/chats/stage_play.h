#pragma once

#include "zq_api/moment.h"
#include "zq_core/catalogue.h"
#include "zq_core/timers.h"

#include <QObject>
#include <QString>

#include <optional>

namespace zq {

// What the gesture stage plays: the newest moment's gesture on its sender's character, for a few
// seconds from the moment the stage first sees it. Opening a chat never replays its newest moment.
class StagePlay : public QObject {
    Q_OBJECT
public:
    StagePlay(Timers &timers, double playSeconds = 5, QObject *parent = nullptr);
    ~StagePlay() override;

    // The chat's current values: the friend shown and the conversation's newest moment.
    void update(const QString &friendId, const std::optional<Moment> &latest, const Catalogue &catalogue);

    // The upper-cased sender whose character plays, and the gesture; none while idle.
    const std::optional<QString> &sender() const { return _sender; }
    const std::optional<Gesture> &gesture() const { return _gesture; }
    // The gesture `personId`'s character plays now, or none.
    std::optional<Gesture> gestureOf(const QString &personId) const;
    const std::optional<QString> &lastSeen() const { return _lastSeen; }

signals:
    void changed();

private:
    void _stop();

    Timers &_timers;
    double _play;
    bool _shown = false;
    QString _friend;
    std::optional<QString> _lastSeen;
    std::optional<QString> _sender;
    std::optional<Gesture> _gesture;
    Timers::Id _timer = 0;
};

} // namespace zq
