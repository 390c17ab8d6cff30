// The social operations of AppState: friends, requests, circles, the handle, the profile and
// friend reminders.

#include "app/state/app_state.h"

#include "app/state/failure_text.h"
#include "app/state/ids_p.h"
#include "app/state/join_queue.h"
#include "zq_core/text.h"

#include <QRegularExpression>

#include <utility>

#ifndef ZQ_SITE_HOST
// Used only when the build defines no host of its own.
#define ZQ_SITE_HOST "vimbozorli.app"
#endif

namespace zq {

namespace {

const QString kRequestSent = QStringLiteral("Friend request sent.");
const QString kInvitationSent = QStringLiteral("Invitation sent.");
const QString kNotSignedIn = QStringLiteral("You are not signed in.");

} // namespace

QString AppState::siteHost()
{
    return QStringLiteral(ZQ_SITE_HOST).toLower();
}

std::pair<AppState::AddKind, QString> AppState::classifyAdd(const QString &typed)
{
    // Sorts what the user typed into an email address, a handle or a code. A link is first reduced
    // to its handle: one ending in "?add=@Mia_7" becomes "@mia_7" and comes out as the handle
    // "mia_7".
    QString text = typed.trimmed();
    // Built once, on the first call. The host is escaped so that its dots match only dots.
    static const QRegularExpression link(QRegularExpression::escape(siteHost()) +
                                         QStringLiteral("/?\\S*[?&]add=@?([A-Za-z0-9_.]{3,20})"));
    const QRegularExpressionMatch match = link.match(text);
    if (match.hasMatch())
        text = u'@' + match.captured(1).toLower();

    // The search starts at index 1, so a leading "@" does not make an email: "a@b" is one, "@mia"
    // is not.
    if (text.indexOf(u'@', 1) >= 1)
        return {AddKind::email, text};
    // Case decides here: "mia7" is a handle because of its lower-case letters, "MIA7" is a code,
    // and "@MIA7" is a handle again because of the "@".
    static const QRegularExpression handleish(QStringLiteral("[a-z._]"));
    if (text.startsWith(u'@') || text.contains(handleish))
        return {AddKind::handle, text.startsWith(u'@') ? text.mid(1) : text};
    return {AddKind::code, text};
}

// ---- friends ---------------------------------------------------------------------------------

QCoro::Task<void> AppState::addFriend(QString text)
{
    // While another operation is busy the request is dropped without a notice or an error.
    if (_busy)
        co_return;
    std::pair<AddKind, QString> chosen = classifyAdd(text);
    co_await _connect(chosen.first, std::move(chosen.second));
}

QCoro::Task<void> AppState::addFriendHandle(QString handle)
{
    if (_busy)
        co_return;
    // The text is known to be a handle and skips classifyAdd, which would take one in capitals for
    // a code. One leading "@" is removed.
    QString sent = handle.trimmed();
    if (sent.startsWith(u'@'))
        sent.remove(0, 1);
    co_await _connect(AddKind::handle, std::move(sent));
}

QCoro::Task<void> AppState::_connect(AddKind kind, QString text)
{
    const std::shared_ptr<RelayClient> relay = _relay;
    if (!relay)
        co_return;
    std::optional<Snapshot> reply;
    // The three kinds differ only in the relay call; each leaves its snapshot in `reply`, which is
    // read only after the operation is done.
    std::function<QCoro::Task<void>()> call = [&]() -> QCoro::Task<void> {
        switch (kind) {
        case AddKind::email:
            reply = co_await relay->connectEmail(text);
            break;
        case AddKind::handle:
            reply = co_await relay->connectHandle(text);
            break;
        case AddKind::code:
            reply = co_await relay->connectCode(text);
            break;
        }
    };
    const Operation how{.clears = Clears::errorAndNotice};
    if (co_await _operation(how, std::move(call)) != Outcome::done)
        co_return;
    // The relay may have been replaced during the wait. The reply then belongs to a session that
    // is over, so neither the snapshot nor the notice is taken from it.
    if (_relay == relay) {
        _snapshot = std::move(reply);
        _notice = kind == AddKind::code ? kInvitationSent : kRequestSent;
    }
    _notify();
}

QCoro::Task<QList<PersonResult>> AppState::findPeople(QString query)
{
    QString text = query.trimmed();
    // The first "@" is removed wherever it stands, and the length is checked afterwards: "@ab"
    // leaves two characters and returns an empty list without asking the relay.
    const qsizetype at = text.indexOf(u'@');
    if (at >= 0)
        text.remove(at, 1);
    const std::shared_ptr<RelayClient> relay = _relay;
    if (text.size() < 3 || !relay)
        co_return QList<PersonResult>();
    try {
        QList<PersonResult> people = co_await relay->findPeople(text);
        co_return people;
    } catch (...) {
        // A failed search looks the same as one without hits; no error is set.
        co_return QList<PersonResult>();
    }
}

QCoro::Task<bool> AppState::answerRequest(FriendRequest request, QString decision)
{
    const std::shared_ptr<RelayClient> relay = _relay;
    if (!relay)
        co_return false;
    std::optional<Snapshot> reply;
    std::function<QCoro::Task<void>()> call = [&]() -> QCoro::Task<void> {
        reply = co_await relay->answerRequest(request.id(), decision);
    };
    const Operation how{.clears = Clears::error};
    if (co_await _operation(how, std::move(call)) != Outcome::done)
        co_return false;
    // The relay that the call was made on goes along with the reply, because _relay may be a
    // different one by now.
    _adopt(relay, std::move(reply));
    // Any decision other than "accept" and "decline" is reported as a cancelled request.
    if (decision == QLatin1String("accept"))
        _notice = QStringLiteral("You and ") + request.sender().name() + QStringLiteral(" are friends now ♡");
    else if (decision == QLatin1String("decline"))
        _notice = QStringLiteral("Request declined.");
    else
        _notice = QStringLiteral("Request cancelled.");
    _notify();
    co_return true;
}

QCoro::Task<bool> AppState::block(Profile friendProfile, std::optional<QString> reason)
{
    const std::shared_ptr<RelayClient> relay = _relay;
    if (!relay)
        co_return false;
    std::optional<Snapshot> reply;
    // The snapshot comes from the sync, not from the block call, so both run as one operation and
    // the outcome covers the two together.
    std::function<QCoro::Task<void>()> call = [&]() -> QCoro::Task<void> {
        co_await relay->block(friendProfile.id(), reason);
        reply = co_await relay->sync();
    };
    // The error of an earlier operation stays until this one has an outcome.
    const Operation how{.clears = Clears::nothing};
    if (co_await _operation(how, std::move(call)) != Outcome::done)
        co_return false;
    _adopt(relay, std::move(reply));
    // The selection is dropped only if it is this friend; another open chat stays.
    if (_same(_selectedFriendId, friendProfile.id()))
        _selectedFriendId.reset();
    // displayName reads the snapshot held now and falls back to the name in the passed profile, so
    // the notice has a name even if the friend is gone from the snapshot. Whether a reason was
    // given, even an empty one, picks the wording.
    _notice = displayName(friendProfile) +
              (reason ? QStringLiteral(" is blocked and reported. Thank you for telling us.") : QStringLiteral(" is blocked."));
    _notify();
    co_return true;
}

QCoro::Task<bool> AppState::unfriend(Profile friendProfile)
{
    const std::shared_ptr<RelayClient> relay = _relay;
    if (!relay)
        co_return false;
    std::optional<Snapshot> reply;
    std::function<QCoro::Task<void>()> call = [&]() -> QCoro::Task<void> {
        reply = co_await relay->disconnect(friendProfile.id());
    };
    const Operation how{.clears = Clears::nothing};
    if (co_await _operation(how, std::move(call)) != Outcome::done)
        co_return false;
    _adopt(relay, std::move(reply));
    // The chat closes only when it is the one with this friend.
    if (_same(_selectedFriendId, friendProfile.id()))
        _selectedFriendId.reset();
    _notice = QStringLiteral("You are no longer friends with ") + displayName(friendProfile) + u'.';
    _notify();
    co_return true;
}

QCoro::Task<bool> AppState::setNickname(Profile friendProfile, QString nickname)
{
    const std::shared_ptr<RelayClient> relay = _relay;
    if (!relay)
        co_return false;
    std::optional<Snapshot> reply;
    std::function<QCoro::Task<void>()> call = [&]() -> QCoro::Task<void> {
        // A nickname of nothing but spaces goes out as an empty string.
        reply = co_await relay->setNickname(friendProfile.id(), nickname.trimmed());
    };
    const Operation how{.busy = false};
    if (co_await _operation(how, std::move(call)) != Outcome::done)
        co_return false;
    _adopt(relay, std::move(reply));
    _notify();
    co_return true;
}

QCoro::Task<void> AppState::togglePin(Profile friendProfile)
{
    const std::shared_ptr<RelayClient> relay = _relay;
    if (!relay || !_snapshot)
        co_return;
    // The relay call carries both flags, so the partner flag is sent back as it stands while the
    // pin is reversed: partner true and pinned false go out as true and true.
    const ChatPreference preference = _snapshot->preference(friendProfile.id());
    std::optional<Snapshot> reply;
    std::function<QCoro::Task<void>()> call = [&]() -> QCoro::Task<void> {
        reply = co_await relay->setChatPreference(preference.partner, !preference.pinned, friendProfile.id());
    };
    const Operation how{.busy = false};
    if (co_await _operation(how, std::move(call)) != Outcome::done)
        co_return;
    _adopt(relay, std::move(reply));
    _notify();
}

QCoro::Task<void> AppState::setPartner(Profile friendProfile, bool partner)
{
    const std::shared_ptr<RelayClient> relay = _relay;
    if (!relay || !_snapshot)
        co_return;
    // The counterpart of togglePin: here the pin is sent back unchanged and only the partner flag
    // is new.
    const ChatPreference preference = _snapshot->preference(friendProfile.id());
    std::optional<Snapshot> reply;
    std::function<QCoro::Task<void>()> call = [&]() -> QCoro::Task<void> {
        reply = co_await relay->setChatPreference(partner, preference.pinned, friendProfile.id());
    };
    const Operation how{.busy = false};
    if (co_await _operation(how, std::move(call)) != Outcome::done)
        co_return;
    _adopt(relay, std::move(reply));
    _notify();
}

// ---- circles ---------------------------------------------------------------------------------

QCoro::Task<bool> AppState::saveCircle(std::optional<QString> id, QStringList members, QString name)
{
    const std::shared_ptr<RelayClient> relay = _relay;
    if (!relay)
        co_return false;
    // The id of a new circle is made here and not by the relay, so the circle can be selected
    // after the save without searching the reply for it.
    const QString circleId = id ? *id : newId();
    std::optional<Snapshot> reply;
    std::function<QCoro::Task<void>()> call = [&]() -> QCoro::Task<void> {
        OrderedJson memberList = OrderedJson::array();
        for (const QString &member : std::as_const(members))
            memberList.append(member);
        OrderedJson body = OrderedJson::object({{QStringLiteral("id"), circleId}, {QStringLiteral("name"), name.trimmed()}});
        body.insert(QStringLiteral("members"), std::move(memberList));
        reply = co_await relay->saveCircle(std::move(body));
    };
    const Operation how{.clears = Clears::error};
    if (co_await _operation(how, std::move(call)) != Outcome::done)
        co_return false;
    _adopt(relay, std::move(reply));
    // The saved circle's chat opens.
    _selectedCircleId = circleId;
    // Cleared as in selectCircle, so that a friend and a circle are not selected together.
    _selectedFriendId.reset();
    _notify();
    co_return true;
}

QCoro::Task<bool> AppState::sendToCircle(FriendCircle circle, Gesture gesture, QString text)
{
    const std::shared_ptr<RelayClient> relay = _relay;
    if (!relay)
        co_return false;
    const QString trimmed = text.trimmed();
    // As in send, an empty text is replaced by the gesture's own message before the cut.
    const QString message = graphemeCut(trimmed.isEmpty() ? gesture.message : trimmed, 120);
    std::function<QCoro::Task<void>()> call = [&]() -> QCoro::Task<void> {
        co_await relay->sendCircle(circle.id(), gesture.id, newId(), message);
    };
    const Operation how{.clears = Clears::errorAndNotice};
    if (co_await _operation(how, std::move(call)) != Outcome::done)
        co_return false;
    _notice = QStringLiteral("Sent to ") + circle.name() + u'.';
    // The "circle:" prefix keeps this key apart from the "friend:" keys that send writes.
    _noticeChat = std::pair(QStringLiteral("circle:") + circle.id().toUpper(), *_notice);
    _notify();
    co_return true;
}

QCoro::Task<void> AppState::leaveCircle(FriendCircle circle)
{
    const std::shared_ptr<RelayClient> relay = _relay;
    if (!relay)
        co_return;
    std::optional<Snapshot> reply;
    std::function<QCoro::Task<void>()> call = [&]() -> QCoro::Task<void> {
        reply = co_await relay->removeCircle(circle.id());
    };
    const Operation how{.clears = Clears::nothing};
    if (co_await _operation(how, std::move(call)) != Outcome::done)
        co_return;
    _adopt(relay, std::move(reply));
    // Leaving a circle other than the open one keeps the selection. No notice is set here.
    if (_same(_selectedCircleId, circle.id()))
        _selectedCircleId.reset();
    _notify();
}

// ---- handle and profile ----------------------------------------------------------------------

QCoro::Task<std::optional<QString>> AppState::setHandle(QString handle)
{
    // The result is an error text for the caller to show. nullopt stands for success, but also for
    // a missing relay or a state that ended during the wait.
    const std::shared_ptr<RelayClient> relay = _relay;
    if (!relay)
        co_return std::nullopt;
    // The state may be destroyed while the call is out. After the wait, members may be touched
    // only once this token has been checked; the catch branch returns without using any.
    const LifetimeGuard::Token alive = _lifetime.token();
    QString kept;
    try {
        kept = co_await relay->setHandle(handle.trimmed());
    } catch (...) {
        co_return std::optional<QString>(failureText(std::current_exception()));
    }
    if (!alive.alive())
        co_return std::nullopt;
    // If the relay was replaced meanwhile, the handle belongs to the earlier session and is not
    // kept.
    if (_relay == relay)
        _handle = kept;
    _notify();
    co_return std::nullopt;
}

QCoro::Task<void> AppState::loadHandle()
{
    const std::shared_ptr<RelayClient> relay = _relay;
    const LifetimeGuard::Token alive = _lifetime.token();
    if (!relay) {
        // Without a relay there is no account to ask about, so a handle from before is cleared.
        _handle.reset();
        _notify();
        co_return;
    }
    std::optional<QString> mine;
    try {
        mine = co_await relay->myHandle();
    } catch (...) {
        // The handle stays as it was; the panel asks again when it next opens.
        co_return;
    }
    // The order matters: _relay is a member and may be read only after the token shows that the
    // state still exists.
    if (!alive.alive() || _relay != relay)
        co_return;
    _handle = mine;
    _notify();
}

QCoro::Task<bool> AppState::saveProfile(QJsonObject changes)
{
    // Each save sends the whole profile as the last reply left it, so two saves in flight would put
    // back each other's fields: they wait their turn, and each starts from the reply before it.
    const LifetimeGuard::Token alive = _lifetime.token();
    // A save that is resumed from the queue finds _savingProfile still true, because the turn is
    // handed over without clearing it. A save that starts in between therefore joins the queue
    // instead of slipping ahead.
    if (_savingProfile) {
        JoinQueue turn{&_profileWaiters};
        co_await turn;
    }
    _savingProfile = true;
    // Passes the turn on from its destructor, so the early returns and an exception do it as well
    // as a finished save. Without that, the waiting saves would stay suspended. The token keeps it
    // from touching a state that is gone.
    struct HandOn {
        AppState *state;
        LifetimeGuard::Token alive;
        ~HandOn()
        {
            if (alive.alive())
                state->_nextProfileSave();
        }
    };
    const HandOn handOn{this, alive};
    // The relay and the profile are read after the turn has come, not before queueing; otherwise
    // this save would send the fields as they were before the previous reply.
    const std::shared_ptr<RelayClient> relay = _relay;
    if (!relay || !_snapshot)
        co_return false;
    const Profile own = _snapshot->profile;
    // A profile without an id is not sent.
    if (own.id().isEmpty())
        co_return false;
    std::optional<Snapshot> reply;
    std::function<QCoro::Task<void>()> call = [&]() -> QCoro::Task<void> {
        reply = co_await relay->saveProfile(own, changes);
    };
    const Operation how{.busy = false, .clears = Clears::error};
    if (co_await _operation(how, std::move(call)) != Outcome::done)
        co_return false;
    _adopt(relay, std::move(reply));
    _notify();
    co_return true;
}

void AppState::_nextProfileSave()
{
    // The flag is cleared only when nobody waits. With A running and B and C queued, the end of A
    // resumes B, the end of B resumes C, and the end of C clears the flag.
    if (_profileWaiters.empty()) {
        _savingProfile = false;
        return;
    }
    const std::coroutine_handle<> next = _profileWaiters.front();
    // Removed before the resume: the next save may run to its end inside resume() and call this
    // method again, which would then resume the same handle twice.
    _profileWaiters.pop_front();
    next.resume();
}

// ---- friend reminders ------------------------------------------------------------------------

QCoro::Task<std::optional<QString>> AppState::remindFriend(Profile friendProfile, QDateTime at, QString text,
                                                           QString announcement)
{
    // As in setHandle, the result is an error text or nullopt, but here a missing relay is
    // reported as an error.
    const std::shared_ptr<RelayClient> relay = _relay;
    if (!relay)
        co_return std::optional<QString>(kNotSignedIn);
    const LifetimeGuard::Token alive = _lifetime.token();
    try {
        // The reminder goes first, so a friend is not told about one that the relay refused.
        co_await relay->remindFriend(at, friendProfile.id(), _uuid(), text);
    } catch (...) {
        co_return std::optional<QString>(failureText(std::current_exception()));
    }
    if (!alive.alive())
        co_return std::nullopt;
    const std::optional<Gesture> wave = _catalogue.gesture(QStringLiteral("wave"));
    // Without a "wave" gesture in the catalogue no announcement is sent, and the reminder still
    // counts as made.
    if (wave) {
        // Its own outcome shows through notice and error.
        const Gesture gesture = *wave;
        const std::optional<Spark> noSpark;
        // The returned bool is left unused on purpose of the result: a failed announcement does
        // not turn the stored reminder into a failure. An empty announcement goes out as the
        // gesture's own message.
        co_await send(friendProfile, gesture, announcement, noSpark);
    }
    co_return std::nullopt;
}

QCoro::Task<QList<FriendReminder>> AppState::friendReminders()
{
    const std::shared_ptr<RelayClient> relay = _relay;
    if (!relay)
        co_return QList<FriendReminder>();
    try {
        QList<FriendReminder> reminders = co_await relay->reminders();
        co_return reminders;
    } catch (...) {
        // A failure gives the same empty list as having no reminders.
        co_return QList<FriendReminder>();
    }
}

QCoro::Task<void> AppState::reminderDone(QString id)
{
    const std::shared_ptr<RelayClient> relay = _relay;
    if (!relay)
        co_return;
    // A failure is swallowed, so the caller cannot tell it from success.
    try {
        co_await relay->reminderDone(id);
    } catch (...) {
        // The next poll brings it back at worst.
    }
}

} // namespace zq
