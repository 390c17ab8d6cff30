#pragma once

#include "app/companion/companion_event.h"
#include "zq_core/timers.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

namespace zq {

class DeviceSettings;
class Profile;

// The short-lived desktop events, one per person: the gesture a friend just sent, or the one the
// user just sent. Each event ends by itself after its stay; a newer one for the same person
// replaces it and restarts the time.
class CompanionFeed : public QObject {
    Q_OBJECT
public:
    static constexpr double defaultStay = 6.0;

    // `timers` must outlive the feed.
    explicit CompanionFeed(Timers &timers, QObject *parent = nullptr);
    ~CompanionFeed() override;

    // `stay` in seconds; none: the default stay.
    void add(const QString &personId, const Gesture &gesture, const QString &text,
             std::optional<double> stay = std::nullopt);
    std::optional<CompanionEvent> eventFor(const QString &personId) const;
    QSet<QString> activeIds() const;
    // Events in the order they were added.
    QList<CompanionEvent> events() const;
    // Cancels every timer; no event ends afterwards.
    void dispose();

    // The friends whose characters are on the desktop, at most five, in the friends' order.
    static QList<Profile> companionsToShow(const QSet<QString> &activeIds, const QList<Profile> &friends,
                                           const DeviceSettings &settings);
    // Whether the user's own character is on the desktop.
    static bool showMine(bool hasEvent, const DeviceSettings &settings);

signals:
    void changed();

private:
    Timers &_timers;
    QList<CompanionEvent> _events;
    QHash<QString, Timers::Id> _ends;
};

} // namespace zq
