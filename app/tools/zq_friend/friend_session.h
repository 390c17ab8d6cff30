#pragma once

#include "memory_session_store.h"
#include "zq_api/account_auth.h"
#include "zq_api/relay_client.h"
#include "zq_core/catalogue.h"
#include "zq_core/clock.h"
#include "zq_core/ordered_json.h"
#include "zq_core/timers.h"

#include <QCoroTask>
#include <QStringList>
#include <QTextStream>

#include <memory>

namespace zq {

// One signed-in second user: signs up or in by password, answers the sign-up code from the local
// backend's outbox, and runs one command on the relay. Every output line goes to `out`; a refusal
// raises ZqFailure with the relay's message.
class FriendSession {
public:
    struct Options {
        QString email;
        QString password;
        QString backend;   // base URL
        QString key;       // publishable key
        QString dataDir;   // the local backend's data folder (for its outbox)
    };

    FriendSession(Options options, QTextStream &out);
    ~FriendSession();

    QCoro::Task<void> up(QString name);
    QCoro::Task<void> add(QString text);
    QCoro::Task<void> accept();
    QCoro::Task<void> send(QString gesture, QString spark, QString text, QString to);
    // A gesture that may go to a circle, to the circle of that name (or id).
    QCoro::Task<void> sendToCircle(QString gesture, QString text, QString circle);
    QCoro::Task<void> remind(QString to, double minutes, QString text);
    // Prints each arriving moment until the process ends.
    QCoro::Task<void> watch();

    // The friend link of a Vimbo ID.
    static QString linkOf(const QString &handle);
    // The look a new account starts with: picked from the e-mail address, so a crowd of friends made
    // on the command line does not all look alike, and the same address always looks the same.
    static OrderedJson starterAvatar(const QString &email);
    // The newest six-digit code mailed to `email` in the outbox folder, or none.
    static QString codeFromOutbox(const QString &dataDir, const QString &email);

private:
    QCoro::Task<void> _signIn();
    QCoro::Task<Snapshot> _snapshot();
    Profile _friend(const Snapshot &snapshot, const QString &who) const;
    QString _line(const Moment &moment, const Snapshot &snapshot) const;

    Options _options;
    QTextStream &_out;
    SystemClock _clock;
    QtTimers _timers;
    MemorySessionStore _store;
    std::unique_ptr<AccountAuth> _auth;
    std::unique_ptr<RelayClient> _relay;
    Catalogue _catalogue;
};

} // namespace zq
