#pragma once

#include "zq_api/backend_config.h"
#include "zq_api/device_list.h"
#include "zq_api/friend_reminder.h"
#include "zq_api/message_sealer.h"
#include "zq_api/snapshot.h"
#include "zq_api/watch_party.h"
#include "zq_api/failure.h"
#include "zq_core/clock.h"
#include "zq_core/ordered_json.h"
#include "zq_core/timers.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace zq {

// Gives a usable access token, or raises (AccountAuth::token).
using TokenProvider = std::function<QCoro::Task<QString>()>;

// A raw relay reply (avatar pictures).
struct RawReply {
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
};

// Why encrypted items arrive locked while encryption is expected and the keys are not here yet:
// this device must be linked first, or the keys are still being unlocked.
enum class LockedReason { needsLink, unlocking };

// The relay's ICE servers with the time the exchange took, for the party's clock.
struct WatchIceReply {
    WatchIce ice;
    double roundTrip = 0; // seconds on the client's clock, token fetch included
};

// The app's only client of the relay: one per signed-in session. Every failure is a ZqFailure.
//
// Dropping the client ends its exchanges still in flight: their callers receive "Could not reach
// the connection service…" on a later turn of the event loop, never inside the destructor.
class RelayClient {
public:
    RelayClient(BackendConfig config, Clock &clock, Timers &timers, QString deviceName,
                std::optional<QString> installId, TokenProvider tokenProvider);
    ~RelayClient();
    RelayClient(const RelayClient &) = delete;
    RelayClient &operator=(const RelayClient &) = delete;

    QString deviceName() const;
    QString platform() const { return QStringLiteral("macos"); }
    std::optional<QString> installId() const;

    // End-to-end encryption, set by the encryption manager.
    MessageSealer *sealer() const;
    void setSealer(MessageSealer *sealer); // nullptr detaches
    bool e2eeExpected() const;
    void setE2eeExpected(bool expected);
    // Asked at each reply and each send while keys are missing; unlocking until set.
    void setLockedReason(std::function<LockedReason()> lockedReason);
    LockedReason lockedReason() const;
    // What a locked item shows, for the current reason.
    QString lockedText() const;
    static QString lockedText(LockedReason reason);

    // The revision of the last successful sync.
    std::optional<QString> revision() const;
    // Forgets the revision and the kept reply, so the next sync fetches everything; a sync held
    // by the relay meanwhile is cut and starts over.
    void resetSync();

    // Sync and presence.
    QCoro::Task<Snapshot> sync();
    QCoro::Task<Snapshot> registerProfile(OrderedJson profile);
    QCoro::Task<Snapshot> offline();

    // Direct moments, circle moments, history.
    QCoro::Task<void> send(QString gesture, QString id, QString recipient, QString text, QString tone,
                           std::optional<QString> surprise = std::nullopt);
    QCoro::Task<void> sendCircle(QString circle, QString gesture, QString id, QString text);
    QCoro::Task<bool> sealHistory(QString charge, OrderedJson envelope, QString id, QString kind);

    // Friend reminders.
    QCoro::Task<void> remindFriend(QDateTime at, QString recipient, QString id, QString text);
    QCoro::Task<QList<FriendReminder>> reminders();
    QCoro::Task<QJsonObject> reminderDone(QString id);

    // Friends and people.
    QCoro::Task<Snapshot> connectCode(QString code);
    QCoro::Task<Snapshot> connectHandle(QString handle);
    QCoro::Task<Snapshot> connectEmail(QString email);
    QCoro::Task<Snapshot> answerRequest(QString id, QString decision);
    QCoro::Task<Snapshot> disconnect(QString id);
    QCoro::Task<void> block(QString id, std::optional<QString> reason = std::nullopt);
    QCoro::Task<Snapshot> setNickname(QString id, QString nickname);
    QCoro::Task<Snapshot> setChatPreference(bool partner, bool pinned, QString target);
    QCoro::Task<QList<PersonResult>> findPeople(QString query);
    QCoro::Task<std::optional<QString>> myHandle();
    QCoro::Task<QString> setHandle(QString handle);

    // Profile and circles.
    QCoro::Task<Snapshot> saveProfile(Profile profile, QJsonObject changes);
    QCoro::Task<Snapshot> saveCircle(OrderedJson circle);
    QCoro::Task<Snapshot> removeCircle(QString id);

    // Avatar pictures (raw bytes, no redirects).
    QCoro::Task<QMap<QString, QMap<QString, QString>>> avatarIndex();
    QCoro::Task<std::optional<QByteArray>> fetchAvatar(QString user, QString slot);
    QCoro::Task<QString> putAvatar(QString slot, QByteArray bytes);
    QCoro::Task<void> deleteAvatar();

    // Keys, key backup, device linking, devices and account.
    QCoro::Task<QJsonObject> keys();
    QCoro::Task<QJsonObject> publishKeys(QString enc, QString kid, QString sig);
    QCoro::Task<std::optional<QJsonObject>> keyBackup();
    QCoro::Task<QJsonObject> saveKeyBackup(OrderedJson backup);
    QCoro::Task<QJsonObject> deviceLink(QString action, QString lookup, std::optional<QString> tempPub = std::nullopt,
                                        std::optional<OrderedJson> payload = std::nullopt);
    QCoro::Task<DeviceList> devices();
    QCoro::Task<void> removeDevice(QString id);
    QCoro::Task<void> deleteAccount();

    // Watch parties.
    QCoro::Task<QList<WatchParty>> startWatchParty(QStringList invite, QString id);
    QCoro::Task<QList<WatchParty>> inviteToWatchParty(QString id, QStringList invite);
    QCoro::Task<QList<WatchParty>> answerWatchParty(QString id, QString decision);
    QCoro::Task<QJsonObject> endWatchParty(QString id);
    QCoro::Task<WatchIceReply> watchIce();

    // An identifier as one relay path segment. Identifiers that no URL can carry as one segment
    // (empty, "." and "..") are refused with a ZqFailure before anything is sent.
    static QString segment(const QString &identifier);
    // The failure for a raw reply that was not the expected one.
    static ZqFailure problem(const RawReply &reply);
    // The device headers, in the order they are sent.
    QList<QPair<QByteArray, QByteArray>> deviceHeaders() const;

    struct Impl;

private:
    std::shared_ptr<Impl> _d;
};

} // namespace zq
