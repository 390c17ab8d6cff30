#pragma once

#include "zq_api/moment.h"
#include "zq_api/snapshot.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace zq {

class AppState;

// What the circle screens show of a circle, worked out from the central state as plain texts cut
// before layout: its name, the line of its other members, its size and its conversation.
class CircleSummary {
public:
    static constexpr int kMaxName = 32;       // UTF-16 units, as the name check counts
    static constexpr int kMaxPersonName = 32; // user-perceived characters
    static constexpr int kMaxText = 120;      // user-perceived characters

    struct Bubble {
        bool mine = false;
        QString who;
        QString text;
    };

    // The circle's name, cut to 32 units.
    static QString name(const FriendCircle &circle);
    // "With " and the other members' names, or "Just you so far".
    static QString membersLine(const AppState &state, const FriendCircle &circle);
    // The number of member identifiers and " people".
    static QString peopleLine(const FriendCircle &circle);
    static QList<Bubble> bubbles(const AppState &state, const FriendCircle &circle);

    // Why a typed name cannot be saved, or none.
    static std::optional<QString> nameProblem(const QString &typed);
    // The members to save: the user first, then the chosen ones, each once.
    static QStringList members(const QString &ownId, const QStringList &chosen);
    // The user's own identifier, upper-cased; empty without a snapshot.
    static QString ownId(const AppState &state);
};

} // namespace zq
