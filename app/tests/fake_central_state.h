/*
 * Stands in for the central state without a relay: tests set its public fields or call signIn()
 * and signOut(), and the services under test read it through the CentralState interface. Calls
 * that would reach the relay are written to lists and answered from scripted results, after a
 * virtual delay if one is set. Changing a field directly tells nobody, so a test has to call
 * notify() when listeners should react.
 */
#pragma once

// A central state for the timed services' tests: friends, moments and preferences set by hand,
// sends and reminder calls recorded, their outcomes scripted.

#include "app/services/central_state.h"
#include "zq_core/timers.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <algorithm>
#include <functional>
#include <optional>

namespace zq::testing {

// The flags leave out a gesture to test a catalogue without it. "Kiss" is always present and comes
// last without a comma, so the JSON stays valid whichever of the others are missing.
inline Catalogue testCatalogue(bool withHug = true, bool withWave = true)
{
    QString gestures;
    if (withWave)
        gestures += QStringLiteral(R"({"id": "wave", "title": "Wave", "message": "Hello there!"},)");
    if (withHug)
        gestures += QStringLiteral(R"({"id": "hug", "title": "Hug", "message": "A big warm hug."},)");
    gestures += QStringLiteral(R"({"id": "kiss", "title": "Kiss", "message": "Mwah.", "partnerOnly": true})");
    return Catalogue::fromJson(QStringLiteral(R"({"gestures": [%1], "sparks": [
        {"id": "lanterns", "title": "Lanterns", "detail": "Lanterns rise."},
        {"id": "confetti", "title": "Confetti", "detail": "Confetti falls."}]})")
                                   .arg(gestures));
}

inline Profile person(const QString &id, const QString &name)
{
    return Profile(QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("name"), name}});
}

inline Moment momentBetween(const QString &id, const QString &sender, const QString &recipient, double date)
{
    return Moment(QJsonObject{{QStringLiteral("id"), id},
                              {QStringLiteral("sender"), sender},
                              {QStringLiteral("recipient"), recipient},
                              {QStringLiteral("gesture"), QStringLiteral("wave")},
                              {QStringLiteral("date"), date}});
}

class FakeCentralState final : public CentralState {
public:
    struct Sent {
        QString friendId;
        QString gesture;
        QString text;
        std::optional<QString> spark;
    };
    struct Reminded {
        QString friendId;
        QDateTime at;
        QString text;
        QString announcement;
    };

    explicit FakeCentralState(Timers &timers) : _timers(timers) {}

    // Signs in as `id` with a ready phase and these friends (in the order `friends()` gives them).
    void signIn(const QString &id, QList<Profile> friends = {}, QList<Moment> moments = {})
    {
        // Starts from an empty snapshot, so nicknames and other data from an earlier sign-in are
        // gone.
        Snapshot snapshot;
        snapshot.profile = person(id, QStringLiteral("Me"));
        snapshot.connections = std::move(friends);
        snapshot.moments = std::move(moments);
        current = std::move(snapshot);
        isReady = true;
        // Comes last, so listeners already see the new snapshot and the ready flag.
        notify();
    }
    void signOut()
    {
        current.reset();
        isReady = false;
        notify();
    }
    void notify()
    {
        const auto listeners = _listeners; // a listener may remove itself
        for (const auto &listener : listeners)
            listener();
    }
    int listenerCount() const { return static_cast<int>(_listeners.size()); }

    ListenerId addListener(std::function<void()> listener) override
    {
        // Ids start at 1 and are not reused, so 0 can mean "no listener". The map is ordered by
        // id, which makes notify() call listeners in the order they were added.
        _listeners.insert(++_nextId, std::move(listener));
        return _nextId;
    }
    void removeListener(ListenerId id) override { _listeners.remove(id); }

    bool ready() const override { return isReady; }
    bool busy() const override { return isBusy; }
    const std::optional<Snapshot> &snapshot() const override { return current; }
    QList<Profile> friends() const override { return current ? current->connections : QList<Profile>{}; }
    QString displayName(const Profile &profile) const override
    {
        // A nickname is found only under the id exactly as the profile writes it; conversation()
        // ignores case instead.
        if (current && current->nicknames.contains(profile.id()))
            return current->nicknames.value(profile.id());
        return profile.name();
    }
    QList<Moment> conversation(const Profile &friendProfile) const override
    {
        QList<Moment> moments;
        if (!current)
            return moments;
        const QString id = friendProfile.id().toUpper();
        // Takes moments in both directions, comparing ids in upper case. With Bo as the friend,
        // one from "bo" and one to "BO" both count.
        for (const Moment &moment : current->moments) {
            if (moment.sender().toUpper() == id || moment.recipient().toUpper() == id)
                moments.append(moment);
        }
        // Oldest first; the stable sort leaves moments with the same date in the snapshot's order.
        std::stable_sort(moments.begin(), moments.end(), [](const Moment &a, const Moment &b) { return a.date() < b.date(); });
        return moments;
    }
    const Catalogue &catalogue() const override { return catalog; }

    QCoro::Task<bool> send(Profile friendProfile, Gesture gesture, QString text, std::optional<Spark> spark) override
    {
        // A refused send leaves no trace: it is not recorded and uses up no scripted result.
        if (isBusy || !current)
            co_return false;
        isBusy = true;
        // Recorded before the delay, so a test can see the send while it is still under way and
        // busy() is true.
        sent.append(Sent{friendProfile.id(), gesture.id, text, spark ? std::optional<QString>(spark->id) : std::nullopt});
        if (sendSeconds > 0)
            co_await _timers.sleep(sendSeconds);
        isBusy = false;
        // Results are taken when a send ends. With {false} scripted, the first send fails and the
        // later ones succeed.
        const bool result = sendResults.isEmpty() ? true : sendResults.takeFirst();
        co_return result;
    }

    QCoro::Task<std::optional<QString>> remindFriend(Profile friendProfile, QDateTime at, QString text,
                                                     QString announcement) override
    {
        // Recorded even when remindFailure is set, so a failed attempt counts too. The failure
        // stays in place for later calls until the test clears it.
        reminded.append(Reminded{friendProfile.id(), at, text, announcement});
        std::optional<QString> failure = remindFailure;
        co_return failure;
    }
    QCoro::Task<QList<FriendReminder>> friendReminders() override
    {
        ++fetches;
        // Copied before the delay: the reply holds what the relay had when the fetch began, even
        // if the test changes relayReminders meanwhile.
        QList<FriendReminder> list = relayReminders;
        if (fetchSeconds > 0)
            co_await _timers.sleep(fetchSeconds);
        co_return list;
    }
    QCoro::Task<void> reminderDone(QString id) override
    {
        // Only notes the id; the reminder stays in relayReminders, and a later fetch returns it
        // again unless the test removes it.
        doneOnRelay.append(id);
        co_return;
    }

    Catalogue catalog = testCatalogue();
    std::optional<Snapshot> current;
    bool isReady = false;
    bool isBusy = false;
    double sendSeconds = 0;      // virtual seconds a send takes
    QList<bool> sendResults;     // outcomes of the next sends; true once used up
    QList<Sent> sent;
    std::optional<QString> remindFailure;
    QList<Reminded> reminded;
    QList<FriendReminder> relayReminders;
    int fetches = 0;
    double fetchSeconds = 0;     // virtual seconds a fetch of friends' reminders takes
    QStringList doneOnRelay;

private:
    // Not owned; it has to outlive this object and its sleeping coroutines.
    Timers &_timers;
    ListenerId _nextId = 0;
    QMap<ListenerId, std::function<void()>> _listeners;
};

} // namespace zq::testing
