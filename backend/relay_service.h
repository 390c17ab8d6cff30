#pragma once

#include "backend/backend_server.h"
#include "backend/validation.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QSet>

#include <optional>
#include <utility>
#include <vector>

namespace zq::backend {

// A refusal: {"error": message, "reason": reason} with the status.
struct RelayError {
    int status;
    QString message;
    QString reason;
};

// The relay under /functions/v1/relay: every call needs a valid bearer token, and a user reads and
// changes only their own data and what friends and circles share with them. Identifiers in paths
// and bodies must be plain [A-Za-z0-9_-].
class RelayService : public QObject, public RouteGroup {
    Q_OBJECT
public:
    RelayService(BackendContext &context, QObject *parent = nullptr);
    ~RelayService() override;

    QStringList prefix() const override
    {
        return {QStringLiteral("functions"), QStringLiteral("v1"), QStringLiteral("relay")};
    }
    void handle(const HttpRequest &request, const QStringList &rest, const Responder &responder) override;
    std::optional<HttpResponse> screenHead(const HttpRequest &head, const QStringList &rest, qint64 contentLength) override;

    // What `userId` sees: the snapshot of a sync reply, as compact JSON.
    QByteArray snapshot(const QString &userId);

private:
    struct Call {
        const HttpRequest &request;
        Caller caller;
        QStringList args;    // path identifiers, in order
        QJsonObject body;    // JSON calls only
        Responder responder;
        QString install;     // this device's install identifier, when sent
        QString user() const { return caller.userId; }
    };
    using Handler = std::optional<HttpResponse> (RelayService::*)(Call &);
    // Whether a caller must have registered a profile first (sync, keys and devices come before it).
    enum class ProfileRule { required, notRequired };
    // What the body holds: JSON, or the bytes of an avatar picture.
    enum class BodyKind { json, bytes };
    struct Route {
        QByteArray method;
        QStringList pattern; // "{}" marks an identifier
        Handler handler;
        ProfileRule profile;
        BodyKind body;
    };
    // The caller and the route, or a RelayError: what the head alone decides.
    std::pair<Caller, const Route *> admit(const HttpRequest &head, const QStringList &rest, qint64 contentLength);

    // sync and presence
    std::optional<HttpResponse> sync(Call &call);
    std::optional<HttpResponse> registerProfile(Call &call);
    std::optional<HttpResponse> offline(Call &call);
    // moments
    std::optional<HttpResponse> postMoment(Call &call);
    std::optional<HttpResponse> postSealedMoment(Call &call);
    std::optional<HttpResponse> postCircleMoment(Call &call);
    std::optional<HttpResponse> postSealedCircleMoment(Call &call);
    std::optional<HttpResponse> sealHistory(Call &call);
    // reminders
    std::optional<HttpResponse> postReminder(Call &call);
    std::optional<HttpResponse> postSealedReminder(Call &call);
    std::optional<HttpResponse> listReminders(Call &call);
    std::optional<HttpResponse> reminderDone(Call &call);
    // friends and people
    std::optional<HttpResponse> connectCode(Call &call);
    std::optional<HttpResponse> addFriend(Call &call);
    std::optional<HttpResponse> answerRequest(Call &call);
    std::optional<HttpResponse> disconnect(Call &call);
    std::optional<HttpResponse> block(Call &call);
    std::optional<HttpResponse> setNickname(Call &call);
    std::optional<HttpResponse> setChatPreference(Call &call);
    std::optional<HttpResponse> findPeople(Call &call);
    std::optional<HttpResponse> getHandle(Call &call);
    std::optional<HttpResponse> putHandle(Call &call);
    // profile and circles
    std::optional<HttpResponse> saveProfile(Call &call);
    std::optional<HttpResponse> saveCircle(Call &call);
    std::optional<HttpResponse> removeCircle(Call &call);
    // avatars
    std::optional<HttpResponse> avatarIndex(Call &call);
    std::optional<HttpResponse> fetchAvatar(Call &call);
    std::optional<HttpResponse> putAvatar(Call &call);
    std::optional<HttpResponse> deleteAvatar(Call &call);
    // keys, backup, devices, linking, account
    std::optional<HttpResponse> getKeys(Call &call);
    std::optional<HttpResponse> putKeys(Call &call);
    std::optional<HttpResponse> getBackup(Call &call);
    std::optional<HttpResponse> putBackup(Call &call);
    std::optional<HttpResponse> listDevices(Call &call);
    std::optional<HttpResponse> removeDevice(Call &call);
    std::optional<HttpResponse> deviceLink(Call &call);
    std::optional<HttpResponse> deleteAccount(Call &call);
    // watch parties
    std::optional<HttpResponse> startParty(Call &call);
    std::optional<HttpResponse> inviteToParty(Call &call);
    void invitePeople(const QString &partyId, const QStringList &invite, const QString &skip = {});
    std::optional<HttpResponse> answerParty(Call &call);
    std::optional<HttpResponse> endParty(Call &call);
    void wakeAfterEnd(const QStringList &members);
    std::optional<HttpResponse> watchIce(Call &call);

    // Reading the store.
    bool hasProfile(const QString &userId);
    QJsonObject profileData(const QString &userId); // cached stored profile, with handle and inviteCode
    QJsonObject ownProfile(const QString &userId);
    QJsonObject publicProfile(const QString &userId, const QString &viewer, bool showPresence);
    // The same as compact JSON, kept per person until their profile or presence changes.
    QByteArray publicProfileJson(const QString &userId, const QString &viewer, bool showPresence);
    QStringList friendsOf(const QString &userId);
    bool areFriends(const QString &a, const QString &b);
    QStringList circlePeopleOf(const QString &userId);
    QStringList circleMembers(const QString &circleId);
    bool canSee(const QString &viewer, const QString &target);
    bool blocked(const QString &blocker, const QString &target);
    // Everyone whose snapshot shows this user's profile: the user, friends, circle people and
    // the other side of open requests.
    QStringList watchersOf(const QString &userId);
    QJsonArray partiesFor(const QString &userId);
    QJsonObject momentJson(const Row &row);
    QJsonObject circleMomentJson(const Row &row);

    // Writing.
    void makeFriendRequest(const QString &from, const QString &to, bool partner);
    QString canonicalUser(const QString &id); // the stored spelling, or empty when unknown
    HttpResponse snapshotReply(const QString &userId);
    void forgetProfile(const QString &userId) { _profiles.remove(idKey(userId)); }
    void forgetCircles() { _circles.clear(); }
    void forgetMoment(qint64 seq) { _momentJson.remove(seq); }
    void forgetCircleMoment(qint64 seq) { _circleMomentJson.remove(seq); }

    // Presence: online while a poll is held or a sync was seen lately, unless the app said
    // it went offline.
    bool isOnline(const QString &userId) const;
    void notePresence(const QString &userId);
    void sweepPresence();
    void noteDevice(const Call &call);

    void wake(const QString &userId, const QList<Responder> &polls);

    BackendContext &_ctx;
    std::vector<Route> _routes;
    // Snapshots are built often and mostly from the same pieces; these keep the pieces.
    struct CachedProfile {
        QJsonObject data;          // stored profile with id, handle and inviteCode
        qint64 hour = -1;          // the hour the JSON below was made in (birthdays move with it)
        QByteArray json[2];        // public profile without and with "online": true
    };
    QHash<QString, CachedProfile> _profiles;   // idKey → profile
    struct CachedCircle {
        QString id;
        QString name;
        QString owner;
        double createdAt = 0;
        QStringList members;
        QByteArray membersJson;
    };
    QHash<QString, CachedCircle> _circles;     // idKey → circle
    const CachedCircle &circle(const QString &circleId);
    QHash<qint64, QByteArray> _momentJson;      // moments.seq → JSON
    QHash<qint64, QByteArray> _circleMomentJson;
    QHash<QString, double> _lastSync;          // upper-cased id → seconds
    QSet<QString> _wentOffline;
    QSet<QString> _shownOnline;                // presence as friends last saw it
    QHash<QString, QString> _presenceNames;
    struct DeviceSeen {
        double at;
        QString name;
        QString platform;
        QString session;
    };
    QHash<QString, DeviceSeen> _devicesSeen;   // user|install
};

} // namespace zq::backend
