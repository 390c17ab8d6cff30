#pragma once

#include "backend/http_server.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

class QTimer;

namespace zq::backend {

// One revision per user and the long polls held on it. Anything a user's snapshot shows bumps
// that user's revision; after the current event every held poll of every bumped user is woken
// together, each user's snapshot built once.
class SyncHub : public QObject {
    Q_OBJECT
public:
    SyncHub();
    ~SyncHub() override;

    // Opaque; a restart never gives a text an earlier run gave. The hour is part of it so that a
    // snapshot's birthday flags are fetched anew at least once an hour.
    QString revision(const QString &userId) const;
    void bump(const QString &userId);
    void bump(const QStringList &userIds);

    // Holds a poll until the user's revision moves (the waker answers it) or `holdMs` passes
    // (`timedOut` answers it).
    void hold(const QString &userId, const Responder &responder, int holdMs, std::function<void()> timedOut);
    bool isHeld(const QString &userId) const;
    int heldCount() const;

    // Answers every held poll of a user whose revision moved; given the user and the polls.
    using Waker = std::function<void(const QString &userId, const QList<Responder> &polls)>;
    void setWaker(Waker waker) { _waker = std::move(waker); }

    // Answers every held poll at once (shutdown): they get their timeout answer.
    void releaseAll();

signals:
    // A user's first held poll began, or the last one ended.
    void heldChanged(const QString &userId, bool held);

private:
    struct Held {
        Responder responder;
        QTimer *timer;
        std::function<void()> timedOut;
    };
    void flush();
    void drop(const QString &key, const void *id);

    QString _epoch;
    QHash<QString, quint64> _counters; // idKey of the user
    QHash<QString, QList<Held>> _held;
    QSet<QString> _dirty;
    QHash<QString, QString> _names; // idKey → as first seen
    bool _flushScheduled = false;
    Waker _waker;
};

} // namespace zq::backend
