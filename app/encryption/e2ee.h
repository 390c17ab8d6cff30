#pragma once

#include "app/encryption/history_resealer.h"
#include "app/encryption/key_directory.h"
#include "app/encryption/link_attempt.h"
#include "zq_api/message_sealer.h"
#include "zq_api/relay_client.h"
#include "zq_core/clock.h"
#include "zq_core/lifetime_guard.h"
#include "zq_core/ordered_json.h"
#include "zq_core/secure_store.h"
#include "zq_core/timers.h"
#include "zq_crypto/account_keys.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace zq {

// Where this device stands in the account's end-to-end encryption.
enum class E2eeStatus {
    off,             // not started, signed out, or the last start failed (a retry may be pending)
    starting,        // a start attempt is running
    needsLink,       // the account has published keys and this device holds none that match
    showRecoveryKey, // this device just made the account's keys; the recovery key awaits confirmation
    ready,           // the keys are in use
};

// The device side of end-to-end encryption: one instance for the process. While this device's keys
// are in use it is the relay client's sealer: it seals outgoing moments and reminders, opens sealed
// items in replies and re-seals the user's own older plain moments. The encryption screens read its
// state and are told of every change through changed().
//
// It holds the account keys, the session and the opened-envelope cache; its parts are the key
// directory, the link attempt and the history re-sealer.
//
// Its operations may be called while others are in flight; everything runs on the one event loop.
class E2ee : public QObject, public MessageSealer {
    Q_OBJECT
public:
    // `isSpecial` tells whether a spark is special. `keyStore`, `clock` and `timers` must outlive
    // this object.
    E2ee(std::function<bool(const QString &)> isSpecial, SecureStore &keyStore, Clock &clock, Timers &timers,
         QObject *parent = nullptr);
    ~E2ee() override;

    // Hooks, installed once by main; an absent hook is skipped.
    std::function<void(const QString &)> keysChanged; // a friend's published keys changed (upper-cased id)
    std::function<void()> wakeSync;                   // keys came into use: sync at once
    std::function<void(const QString &)> log;         // one line; absent: the debug output

    // Starts or resumes encryption for the signed-in user on that session's relay client; completes
    // when the attempt has ended (failures are logged and retried, never raised). A second call for
    // the same user and client while one runs or after it succeeded does nothing. The client is held
    // weakly: when the session drops it, the manager simply stops reaching it.
    QCoro::Task<void> start(std::shared_ptr<RelayClient> relay, QString userId, bool again = false);
    // Forgets everything of the account and detaches from the client.
    void stop(bool keepRetry = false);
    // The computer woke from sleep: friends' keys are looked up again at once.
    void wake();

    // The operations of the encryption screens; their failures reach the caller (ZqFailure,
    // CryptoFailure, CryptoFormatError, or a keychain error).
    // Makes new account keys in place of the published ones.
    QCoro::Task<void> startFresh();
    // On a device that holds the keys: seals them for the new device showing `code`.
    QCoro::Task<void> approveLink(QString code);
    // Takes the account keys from the key backup with the recovery key as typed.
    QCoro::Task<void> useRecoveryKey(QString typed);
    // The user saved the new recovery key.
    void recoveryKeySaved();

    // What the screens read.
    E2eeStatus status() const { return _status; }
    bool ready() const { return _status == E2eeStatus::ready || _status == E2eeStatus::showRecoveryKey; }
    const std::optional<QString> &error() const { return _error; }
    const std::optional<QString> &linkCode() const { return _link.code(); }
    const std::optional<QString> &recoveryKey() const { return _recoveryKey; }
    const std::optional<QString> &userId() const { return _userId; }
    // A claim of the link attempt (or a retry of accepting its keys) is in flight.
    bool claiming() const { return _link.claiming(); }
    // The kid of the keys in use, empty without keys.
    QString kid() const { return _kid; }
    // True when ready and the directory holds keys of that friend.
    bool isEncryptedWith(const QString &friendId) const;
    // The 60-digit code of this device's keys and the friend's, or none when either is missing.
    std::optional<QString> safetyCodeWith(const QString &friendId) const;

    // MessageSealer.
    QCoro::Task<std::optional<OrderedJson>> sealDirect(OrderedJson payload, QString id, QString recipient) override;
    QCoro::Task<std::optional<OrderedJson>> sealCircle(QString circle, OrderedJson payload, QString id) override;
    QCoro::Task<void> openReply(QJsonObject &reply) override;
    QCoro::Task<void> openReminders(QList<QJsonObject> &reminders) override;
    QString chargeFor(const std::optional<QString> &surprise) override;

    // The keychain items of an account.
    static QString keyItem(const QString &userId);
    static QString recoveryItem(const QString &userId);

signals:
    void changed();

private:
    QCoro::Task<void> attemptStart(LifetimeGuard::Token session);
    QCoro::Task<void> use(AccountKeys keys, bool publish, LifetimeGuard::Token session,
                          E2eeStatus status = E2eeStatus::ready);
    QCoro::Task<void> makeNewKeys(LifetimeGuard::Token session);
    QCoro::Task<void> accept(AccountKeys keys, LifetimeGuard::Token session);
    void scheduleRetry(const std::shared_ptr<RelayClient> &relay, const QString &userId);

    QCoro::Task<std::optional<OrderedJson>> sealItem(QString id, QString target, QStringList recipients,
                                                     OrderedJson payload);
    QCoro::Task<std::optional<QJsonObject>> openEnvelope(QString id, QJsonObject envelope, QString target,
                                                         QString sender);
    QCoro::Task<void> openMoment(QJsonObject &item, bool direct, QString target);

    QCoro::Task<std::optional<QString>> readItem(QString name);
    QCoro::Task<void> removeItem(QString name);

    std::shared_ptr<RelayClient> relayOrFail() const;
    std::optional<QStringList> circleReaders(const QString &circle) const;
    void setStatus(E2eeStatus status, std::optional<QString> error = std::nullopt);
    void write(const QString &line) const;

    std::function<bool(const QString &)> _isSpecial;
    SecureStore &_keyStore;
    Timers &_timers;

    E2eeStatus _status = E2eeStatus::off;
    std::optional<QString> _error;
    std::optional<QString> _recoveryKey;
    std::weak_ptr<RelayClient> _relay;
    std::optional<QString> _userId;
    std::optional<AccountKeys> _keys;
    QString _kid;

    QHash<QString, QJsonObject> _opened;        // id "|" sender "|" target "|" sig → payload
    QHash<QString, QStringList> _circleMembers; // upper-cased circle id → members

    Timers::Id _retryTimer = 0;
    int _retryCount = 0;

    KeyDirectory _directory;
    LinkAttempt _link;
    HistoryResealer _history;

    // Renewed by every stop: work begun for an earlier session ends quietly when it resumes.
    LifetimeGuard _session;
    LifetimeGuard _lifetime;
};

} // namespace zq
