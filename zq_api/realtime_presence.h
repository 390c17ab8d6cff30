#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

namespace zq {

// The presence of one realtime channel, kept in step with the server's "presence_state" and
// "presence_diff" the way Phoenix does: each entry (a "meta") carries the server's "phx_ref", and a
// diff joins and leaves entries by that reference. Diffs that arrive after a (re)join but before its
// state are held and applied once the state is in.
class RealtimePresence {
public:
    // Presence key → its entries, oldest first; "phx_ref" and "phx_ref_prev" stay in them.
    const QMap<QString, QList<QJsonObject>> &state() const { return _state; }

    // A new join is under way: diffs wait for its state.
    void awaitState() { _pending = true; }
    bool pending() const { return _pending; }

    // The server's whole state ({key: {"metas": [...]}}); held diffs follow.
    void syncState(const QJsonObject &state);
    // A diff ({"joins": {...}, "leaves": {...}}); held while a state is awaited.
    void syncDiff(const QJsonObject &diff);
    void clear();

private:
    void applyDiff(const QJsonObject &diff);
    static QMap<QString, QList<QJsonObject>> read(const QJsonObject &byKey);

    QMap<QString, QList<QJsonObject>> _state;
    QList<QJsonObject> _held;
    bool _pending = false;
};

} // namespace zq
