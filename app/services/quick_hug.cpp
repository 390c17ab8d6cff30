/*
 * Sends a one-press hug through a global shortcut. Registering stores a callback that holds the
 * state by reference; each press picks the friend afresh from the current state and starts the
 * send, so a changed pin or a new moment counts at the next press.
 */
#include "app/services/quick_hug.h"

#include "app/app_log.h"

#include <QDebug>
#include <QUuid>

#include <exception>

namespace zq {

std::optional<Profile> quickHugFriend(const CentralState &state)
{
    const QList<Profile> friends = state.friends();
    if (friends.isEmpty())
        return std::nullopt;
    const std::optional<Snapshot> &snapshot = state.snapshot();
    if (snapshot) {
        for (const Profile &candidate : friends) {
            if (snapshot->preference(candidate.id()).pinned)
                return candidate;
        }
        // A separate second pass, so that a pinned friend late in the list still beats a partner
        // early in it.
        for (const Profile &candidate : friends) {
            if (snapshot->preference(candidate.id()).partner)
                return candidate;
        }
    }
    std::optional<Profile> latest;
    double best = -1;
    for (const Profile &candidate : friends) {
        const QList<Moment> moments = state.conversation(candidate);
        if (moments.isEmpty())
            continue;
        const double date = moments.last().date();
        // Strictly greater keeps the earlier friend on a tie: with last dates 50, 70 and 70, the
        // second friend stays chosen. `last()` is taken as the newest moment of its conversation.
        if (date > best) {
            best = date;
            latest = candidate;
        }
    }
    return latest ? latest : friends.first();
}

void quickHug(CentralState &state, const std::function<void()> &noFriend)
{
    const std::optional<Profile> friendProfile = quickHugFriend(state);
    const std::optional<Gesture> hug = state.catalogue().gesture(QStringLiteral("hug"));
    if (!friendProfile || !hug) {
        if (noFriend)
            noFriend();
        return;
    }
    state.send(*friendProfile, *hug, QString(), std::nullopt); // its outcome shows through the state
}

QCoro::Task<void> registerQuickHug(CentralState &state, GlobalHotKeys &hotKeys, std::function<void()> noFriend)
{
    try {
        // Each registration uses a fresh id, so old keys must go first or they would pile up.
        hotKeys.unregisterAll();
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        hotKeys.registerHotKey(id, HotKey{Qt::Key_H, Qt::ControlModifier | Qt::AltModifier},
                               [&state, noFriend] { quickHug(state, noFriend); });
    } catch (const std::exception &error) {
        qCDebug(zqApp).noquote() << QStringLiteral("The quick-hug shortcut could not be set: ") + QString::fromUtf8(error.what());
    }
    co_return;
}

} // namespace zq
