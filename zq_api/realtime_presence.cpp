/*
 * Maintains who is present as a map from key to a list of metas, told apart by their "phx_ref". A
 * full state is turned into a diff against the map, so syncState() and syncDiff() both change
 * entries through applyDiff(). Diffs that arrive while _pending is set are held, and syncState()
 * replays them in order on top of the state.
 */
#include "zq_api/realtime_presence.h"

#include <QJsonArray>
#include <QSet>

namespace zq {

namespace {

// A meta without a "phx_ref" gives an empty string, so several such metas under one key count as
// the same entry.
QString refOf(const QJsonObject &meta)
{
    return meta.value(QLatin1String("phx_ref")).toString();
}

QSet<QString> refsOf(const QList<QJsonObject> &metas)
{
    QSet<QString> refs;
    for (const QJsonObject &meta : metas)
        refs.insert(refOf(meta));
    return refs;
}

// Gives the metas the shape they have in a message, so that applyDiff() can read a computed diff
// and a received one alike.
QJsonObject asPresence(const QList<QJsonObject> &metas)
{
    QJsonArray array;
    for (const QJsonObject &meta : metas)
        array.append(meta);
    return QJsonObject{{QStringLiteral("metas"), array}};
}

} // namespace

QMap<QString, QList<QJsonObject>> RealtimePresence::read(const QJsonObject &byKey)
{
    QMap<QString, QList<QJsonObject>> out;
    for (auto it = byKey.begin(); it != byKey.end(); ++it) {
        QList<QJsonObject> metas;
        // Metas that are not objects are skipped. A key without a "metas" array stays in the
        // result with an empty list.
        for (const QJsonValue &meta : it.value().toObject().value(QLatin1String("metas")).toArray()) {
            if (meta.isObject())
                metas.append(meta.toObject());
        }
        out.insert(it.key(), metas);
    }
    return out;
}

void RealtimePresence::syncState(const QJsonObject &state)
{
    const QMap<QString, QList<QJsonObject>> next = read(state);
    // The difference to what we hold, applied as one diff so entries keep their order.
    QJsonObject joins;
    QJsonObject leaves;
    for (auto it = _state.begin(); it != _state.end(); ++it) {
        if (!next.contains(it.key()))
            leaves.insert(it.key(), asPresence(it.value()));
    }
    for (auto it = next.begin(); it != next.end(); ++it) {
        const auto current = _state.constFind(it.key());
        if (current == _state.constEnd()) {
            joins.insert(it.key(), asPresence(it.value()));
            continue;
        }
        // Compares by ref only. Holding refs 1, 2 and getting 2, 3 gives a join of 3 and a leave
        // of 1, and the list ends as 2, 3. An entry with a known ref keeps the content already
        // held.
        const QSet<QString> nextRefs = refsOf(it.value());
        const QSet<QString> currentRefs = refsOf(current.value());
        QList<QJsonObject> joined;
        QList<QJsonObject> left;
        for (const QJsonObject &meta : it.value()) {
            if (!currentRefs.contains(refOf(meta)))
                joined.append(meta);
        }
        for (const QJsonObject &meta : current.value()) {
            if (!nextRefs.contains(refOf(meta)))
                left.append(meta);
        }
        if (!joined.isEmpty())
            joins.insert(it.key(), asPresence(joined));
        if (!left.isEmpty())
            leaves.insert(it.key(), asPresence(left));
    }
    _pending = false;
    applyDiff(QJsonObject{{QStringLiteral("joins"), joins}, {QStringLiteral("leaves"), leaves}});
    // The held diffs come after the state, as changes to it. One whose join the state already
    // contains does no harm, since applyDiff() replaces an entry with the same ref instead of
    // adding a second.
    const QList<QJsonObject> held = std::exchange(_held, {});
    for (const QJsonObject &diff : held)
        applyDiff(diff);
}

void RealtimePresence::syncDiff(const QJsonObject &diff)
{
    if (_pending) {
        _held.append(diff);
        return;
    }
    applyDiff(diff);
}

void RealtimePresence::applyDiff(const QJsonObject &diff)
{
    const auto joins = read(diff.value(QLatin1String("joins")).toObject());
    const auto leaves = read(diff.value(QLatin1String("leaves")).toObject());
    // Joins go before leaves, so a ref named in both ends up removed.
    for (auto it = joins.begin(); it != joins.end(); ++it) {
        QList<QJsonObject> metas = it.value();
        const auto current = _state.constFind(it.key());
        if (current != _state.constEnd()) {
            // Entries we already hold and the join does not replace stay in front.
            const QSet<QString> joinedRefs = refsOf(metas);
            QList<QJsonObject> kept;
            for (const QJsonObject &meta : current.value()) {
                if (!joinedRefs.contains(refOf(meta)))
                    kept.append(meta);
            }
            // A joined ref moves to the end: holding 1, 2, 3 and joining 2 gives 1, 3, 2.
            metas = kept + metas;
        }
        _state.insert(it.key(), metas);
    }
    for (auto it = leaves.begin(); it != leaves.end(); ++it) {
        const auto current = _state.find(it.key());
        // A leave for a key that is not held is ignored.
        if (current == _state.end())
            continue;
        const QSet<QString> gone = refsOf(it.value());
        current.value().removeIf([&gone](const QJsonObject &meta) { return gone.contains(refOf(meta)); });
        // The key goes with its last meta, so a leave does not keep an absent key with an empty
        // list.
        if (current.value().isEmpty())
            _state.erase(current);
    }
}

void RealtimePresence::clear()
{
    _state.clear();
    // Held diffs belong to the state being dropped and must not be replayed onto a later one.
    _held.clear();
    _pending = false;
}

} // namespace zq
