#pragma once

#include "app/state/moment_engine.h"
#include "app/state/sleeper.h"
#include "app/state/sync_loop.h"
#include "zq_api/account_auth.h"
#include "zq_api/account_session.h"
#include "zq_api/device_list.h"
#include "zq_api/relay_client.h"
#include "zq_api/snapshot.h"
#include "zq_core/catalogue.h"
#include "zq_core/clock.h"
#include "zq_core/lifetime_guard.h"
#include "zq_core/ordered_json.h"
#include "zq_core/timers.h"

#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zq {

// Where the account session stands.
enum class Phase { starting, signedOut, ready };

// The one central state of the signed-in user: the session, the snapshot that the sync loop keeps
// current, the moments (through the moment engine), and the social and account operations.
// Everything outside it (screens, sounds, the companion overlay, encryption) is reached through the
// hooks that main installs; an absent hook is skipped.
class AppState : public QObject {
    Q_OBJECT
public:
    using SparkShow = zq::SparkShow;
    using RelayFactory = std::function<std::shared_ptr<RelayClient>(TokenProvider)>;

    // `auth`, `clock` and `timers` must outlive the state.
    AppState(AccountAuth &auth, Catalogue catalogue, RelayFactory relayFactory, Clock &clock, Timers &timers,
             QObject *parent = nullptr);
    ~AppState() override;

    // Hooks, installed once by main.
    std::function<QCoro::Task<std::optional<AccountSession>>()> googleSignIn; // none: cancelled or timed out
    std::function<QCoro::Task<void>()> onReady;                               // after every successful entering
    std::function<void()> onSignedOut;                                        // at the end of every sign-out
    std::function<bool()> sparksAllowed;                                      // absent: allowed
    std::function<void(const Profile &, const Gesture &, const QString &)> onSent;
    std::function<void(const Moment &, const Profile &)> onArrival;
    std::function<double(const QString &)> readLastSeen; // account id → epoch seconds, 0 when none
    std::function<void(const QString &, double)> writeLastSeen;

    // State the screens read.
    Phase phase() const { return _phase; }
    AccountAuth &auth() const { return _auth; }
    const Catalogue &catalogue() const { return _catalogue; }
    // The relay client of the current session; none while signed out.
    const std::shared_ptr<RelayClient> &relay() const { return _relay; }
    const std::optional<Snapshot> &snapshot() const { return _snapshot; }
    bool looping() const { return _syncLoop.looping(); }
    bool busy() const { return _busy; }
    const std::optional<QString> &error() const { return _error; }
    const std::optional<QString> &notice() const { return _notice; }
    // The notice as a chat shows it: one that a send to another chat left is not shown there.
    std::optional<QString> noticeInFriendChat(const QString &friendId) const;
    std::optional<QString> noticeInCircleChat(const QString &circleId) const;
    const std::optional<QString> &handle() const { return _handle; }
    bool nameSkipped() const { return _nameSkipped; }
    // Missed moments per upper-cased sender id, oldest first.
    const QMap<QString, QList<Moment>> &missed() const { return _moments.missed(); }
    // The spark queue; its head is what the player shows.
    const QList<SparkShow> &shows() const { return _moments.shows(); }
    const std::optional<QString> &selectedFriendId() const { return _selectedFriendId; }
    const std::optional<QString> &selectedCircleId() const { return _selectedCircleId; }

    // Session.
    QCoro::Task<void> start();
    QCoro::Task<bool> signIn(QString email, QString password);
    QCoro::Task<bool> signUp(QString email, QString password);
    QCoro::Task<bool> verify(QString email, QString code);
    QCoro::Task<bool> sendLoginCode(QString email);
    QCoro::Task<bool> verifyLoginCode(QString email, QString code);
    QCoro::Task<bool> signInWithGoogle();
    void showError();
    void clearError();
    QCoro::Task<bool> changePassword(QString password);
    QCoro::Task<bool> deleteAccount();
    QCoro::Task<std::optional<DeviceList>> devices();
    QCoro::Task<bool> removeDevice(QString id);
    QCoro::Task<void> signOut();
    // Stops the loop and tells the relay this device goes offline; never fails, at most about 2 s.
    QCoro::Task<void> goOffline();
    // Ends the current sleep (the loop's pause or a replay gap) at once.
    void wake();
    void dispose();

    // Moments.
    QCoro::Task<void> playMissed(QString friendId);
    QCoro::Task<bool> send(Profile friendProfile, Gesture gesture, QString text = {},
                           std::optional<Spark> spark = std::nullopt);
    // Raises ZqFailure ("Sign in first." without a relay client, else the relay's).
    QCoro::Task<void> sendPlain(QString friendId, QString text);
    void preview(const Spark &spark, const Profile &profile, const QString &text);
    void finishShow();
    std::optional<SparkShow> showing() const { return _moments.showing(); }

    // Lookups.
    QList<Moment> conversation(const Profile &friendProfile) const;
    QString displayName(const Profile &profile) const;
    std::optional<Profile> personById(const QString &id) const;
    QList<Gesture> gesturesFor(const Profile &friendProfile) const;
    QList<Profile> friends() const;
    bool isPartner(const Profile &friendProfile) const;
    void select(const QString &friendId);
    std::optional<Profile> selected() const;
    void selectCircle(const QString &circleId);

    // Derived lists for the social screens (no relay call).
    QList<FriendRequest> incomingRequests() const;
    QList<FriendRequest> outgoingRequests() const;
    QList<Gesture> circleGestures() const;
    // The circle's moments, oldest first, equal dates by moment id.
    QList<CircleMoment> circleConversation(const FriendCircle &circle) const;
    std::optional<FriendCircle> selectedCircle() const;
    bool needsName() const;
    void skipNamePrompt();

    // Social and account operations. They never raise: a failure becomes `error` or the result.
    // Typed text: a friend link, an e-mail address, a handle or an invite code, told apart by its form.
    QCoro::Task<void> addFriend(QString text);
    // A handle known to be one (a people-search hit): never taken for an invite code.
    QCoro::Task<void> addFriendHandle(QString handle);
    QCoro::Task<QList<PersonResult>> findPeople(QString query);
    // `decision`: "accept", "decline" or "cancel".
    QCoro::Task<bool> answerRequest(FriendRequest request, QString decision);
    QCoro::Task<bool> block(Profile friendProfile, std::optional<QString> reason = std::nullopt);
    QCoro::Task<bool> unfriend(Profile friendProfile);
    QCoro::Task<bool> setNickname(Profile friendProfile, QString nickname);
    QCoro::Task<void> togglePin(Profile friendProfile);
    QCoro::Task<void> setPartner(Profile friendProfile, bool partner);
    // No id: a new circle.
    QCoro::Task<bool> saveCircle(std::optional<QString> id, QStringList members, QString name);
    QCoro::Task<bool> sendToCircle(FriendCircle circle, Gesture gesture, QString text);
    QCoro::Task<void> leaveCircle(FriendCircle circle);
    // The relay's refusal, or none when the handle was taken.
    QCoro::Task<std::optional<QString>> setHandle(QString handle);
    QCoro::Task<void> loadHandle();
    QCoro::Task<bool> saveProfile(QJsonObject changes);
    // Friend reminders: the failure's message, or none on success.
    QCoro::Task<std::optional<QString>> remindFriend(Profile friendProfile, QDateTime at, QString text,
                                                     QString announcement);
    QCoro::Task<QList<FriendReminder>> friendReminders();
    QCoro::Task<void> reminderDone(QString id);

    // The host name that friend links carry.
    static QString siteHost();
    // What typed text becomes: the request kind and the text to send.
    enum class AddKind { email, handle, code };
    static std::pair<AddKind, QString> classifyAdd(const QString &text);

    // A new random upper-case version-4 UUID, for moments and circles.
    static QString newId();

signals:
    void changed();

private:
    // The tests' one way in: the parts, and a snapshot put in place.
    friend struct AppStateTestAccess;

    // The texts an operation clears as it begins.
    enum class Clears { nothing, error, errorAndNotice };
    // How an operation runs: the busy, error and notice rules that every operation shares.
    struct Operation {
        bool busy = true;                 // refused while busy; holds busy for the time of its call
        Clears clears = Clears::nothing;  // cleared as it begins (with a notification when busy)
        bool keepsBusy = false;           // success leaves busy set: the entering that follows ends it
        bool signIn = false;              // a failure reads as the sign-in service's; an empty message is no text
    };
    enum class Outcome { done, failed, refused, gone };
    // Runs `call` as an operation. A failure's text becomes `error` and notifies; on success the
    // caller takes the reply over and notifies. Gone: the state ended meanwhile, touch nothing.
    QCoro::Task<Outcome> _operation(Operation how, std::function<QCoro::Task<void>()> call);

    QCoro::Task<bool> _account(std::function<QCoro::Task<AccountSession>()> action);
    // Passes the profile-saving turn to the next waiting save, or frees it.
    void _nextProfileSave();
    QCoro::Task<void> _enter();
    OrderedJson _starterProfile() const;
    QCoro::Task<void> _ready();
    // The loop found the session ended elsewhere: sign out once and say so.
    QCoro::Task<void> _sessionEnded();
    QCoro::Task<AccountSession> _google();
    // The reply of a call this client made, unless a newer session's client has taken its place.
    void _adopt(const std::shared_ptr<RelayClient> &asked, std::optional<Snapshot> reply);
    QList<Profile> _people() const;
    std::optional<Profile> _sender(const QString &id) const;
    void _notify() { emit changed(); }
    QCoro::Task<void> _connect(AddKind kind, QString text);
    QList<FriendRequest> _requests(const QString &direction) const;

    AccountAuth &_auth;
    Catalogue _catalogue;
    RelayFactory _relayFactory;
    Timers &_timers;

    Sleeper _sleeper;
    MomentEngine _moments;
    SyncLoop _syncLoop;

    // Every entering and every sign-out begins a new session period; work of an older one is dropped.
    LifetimeGuard _session;
    bool _signingOut = false;
    // Callers that asked to sign out while a sign-out ran; they finish with it.
    std::vector<std::coroutine_handle<>> _signOutWaiters;
    // Profile saves run one at a time, in the order asked.
    bool _savingProfile = false;
    std::deque<std::coroutine_handle<>> _profileWaiters;

    Phase _phase = Phase::starting;
    std::shared_ptr<RelayClient> _relay;
    std::optional<Snapshot> _snapshot;
    bool _busy = false;
    std::optional<QString> _error;
    std::optional<QString> _notice;
    // The chat ("friend:ID" or "circle:ID", upper-cased) that the notice of this text came from.
    // Held with its text, so any later notice is the whole app's again.
    std::optional<std::pair<QString, QString>> _noticeChat;
    std::optional<QString> _handle;
    bool _nameSkipped = false;
    std::optional<QString> _selectedFriendId;
    std::optional<QString> _selectedCircleId;

    // Ends first when the state goes, so coroutines still out never touch it afterwards.
    LifetimeGuard _lifetime;
};

} // namespace zq
