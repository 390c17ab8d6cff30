/*
 * Turns the central state's friend requests into finished rows once, at construction, with one
 * collect() pass for each direction, so a later change of the state needs a new RequestList.
 */
#include "app/friends/request_list.h"

#include "app/state/app_state.h"
#include "zq_core/text.h"

#include <QCoreApplication>

namespace zq {

namespace {

void collect(const QList<FriendRequest> &requests, bool incoming, QList<RequestList::Row> &rows)
{
    const QString key = incoming ? QStringLiteral("sender") : QStringLiteral("recipient");
    for (const FriendRequest &request : requests) {
        // A missing key reads as an undefined value, which is not an object either, so it is
        // skipped just like a value of the wrong type.
        const QJsonValue person = request.toJson().value(key);
        if (!person.isObject())
            continue;
        RequestList::Row row;
        row.request = request;
        row.person = person.toObject();
        row.incoming = incoming;
        row.name = RequestList::nameOf(row.person);
        row.detail = incoming ? QCoreApplication::translate("RequestList", "wants to be friends")
                              : QCoreApplication::translate("RequestList", "request sent");
        rows.append(std::move(row));
    }
}

} // namespace

RequestList::RequestList(const AppState &state)
{
    collect(state.incomingRequests(), true, _incoming);
    collect(state.outgoingRequests(), false, _outgoing);
}

QString RequestList::nameOf(const QJsonObject &person)
{
    // Read leniently: a name or e-mail of the wrong type counts as missing.
    const QString name = person.value(QStringLiteral("name")).toString();
    // toString() gives an empty string for anything that is not a JSON string, so a person whose
    // name is the number 5 falls through to the e-mail.
    if (!name.isEmpty())
        return graphemeCut(name, kMaxName);
    const QString email = person.value(QStringLiteral("email")).toString();
    if (!email.isEmpty())
        return graphemeCut(email, kMaxName);
    return QCoreApplication::translate("RequestList", "Someone");
}

} // namespace zq
