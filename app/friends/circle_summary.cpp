/*
 * Works out the texts of the circle screens afresh on each call and stores nothing. membersLine()
 * and bubbles() compare upper-cased ids with ownId() to tell the user from the others, and look
 * the others up with personById(). nameProblem() and members() serve the other direction, checking
 * a typed name and putting together the member list to save.
 */
#include "app/friends/circle_summary.h"

#include "app/state/app_state.h"
#include "zq_core/text.h"

#include <QCoreApplication>

namespace zq {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("CircleSummary", text);
}

} // namespace

QString CircleSummary::name(const FriendCircle &circle)
{
    return utf16Cut(circle.name(), kMaxName);
}

QString CircleSummary::ownId(const AppState &state)
{
    return state.snapshot() ? state.snapshot()->profile.id().toUpper() : QString();
}

QString CircleSummary::membersLine(const AppState &state, const FriendCircle &circle)
{
    const QString own = ownId(state);
    QStringList names;
    for (const QString &member : circle.members()) {
        // Without a snapshot own is empty, so the user's id is not recognised and stays in the
        // line like the others.
        if (member.toUpper() == own)
            continue;
        const std::optional<Profile> person = state.personById(member);
        names.append(person ? graphemeCut(state.displayName(*person), kMaxPersonName) : tr("someone"));
    }
    if (names.isEmpty())
        return tr("Just you so far");
    return tr("With ") + names.join(QStringLiteral(", "));
}

QString CircleSummary::peopleLine(const FriendCircle &circle)
{
    return QString::number(circle.members().size()) + tr(" people");
}

QList<CircleSummary::Bubble> CircleSummary::bubbles(const AppState &state, const FriendCircle &circle)
{
    const QString own = ownId(state);
    QList<Bubble> bubbles;
    for (const CircleMoment &moment : state.circleConversation(circle)) {
        Bubble bubble;
        // The emptiness test keeps a moment with an empty sender from passing as the user's own
        // while there is no snapshot.
        bubble.mine = !own.isEmpty() && moment.sender().toUpper() == own;
        if (bubble.mine) {
            bubble.who = tr("You");
        } else {
            const std::optional<Profile> person = state.personById(moment.sender());
            bubble.who = person ? graphemeCut(state.displayName(*person), kMaxPersonName) : tr("Someone");
        }
        bubble.text = graphemeCut(moment.text(), kMaxText);
        bubbles.append(std::move(bubble));
    }
    return bubbles;
}

std::optional<QString> CircleSummary::nameProblem(const QString &typed)
{
    const QString name = typed.trimmed();
    if (name.isEmpty())
        return tr("Give your circle a name.");
    // Counted after trimming and in UTF-16 units, so 32 plain letters pass, but 17 emoji of 2
    // units each make 34 and are refused.
    if (name.size() > kMaxName)
        return tr("Use a name up to 32 characters.");
    return std::nullopt;
}

QStringList CircleSummary::members(const QString &ownId, const QStringList &chosen)
{
    // For the own id "A" and the choices "B", "A", "B" the result is "A", "B".
    QStringList members{ownId};
    for (const QString &id : chosen) {
        if (!members.contains(id))
            members.append(id);
    }
    return members;
}

} // namespace zq
