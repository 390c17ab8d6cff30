// The moment operations of AppState: sending, replaying missed moments, and the spark queue that
// the moment engine keeps.

#include "app/state/app_state.h"

#include "app/state/ids_p.h"
#include "zq_api/failure.h"
#include "zq_core/text.h"

#include <utility>

namespace zq {

namespace {

const QString kPreviewRefused = QStringLiteral("Turn off Work mode or allow sparks in Settings to preview one.");

} // namespace

QString AppState::newId()
{
    return randomUuid().toUpper();
}

// ---- missed moments and the spark queue ------------------------------------------------------

QCoro::Task<void> AppState::playMissed(QString friendId)
{
    // The list is taken out before any wait, so a second call for the same friend during the
    // replay finds nothing to play twice.
    const QList<Moment> moments = _moments.takeMissed(friendId);
    if (moments.isEmpty())
        co_return;
    // The missed moments are already gone from the engine, so the screens are told even if the
    // replay stops at one of the checks below.
    _notify();
    if (!_snapshot)
        co_return;
    const std::optional<Profile> sender = _sender(friendId);
    if (!sender)
        co_return;
    const LifetimeGuard::Token session = _session.token();
    // The first moment plays at once and each later one after a pause of 7 seconds: three moments
    // play at about 0, 7 and 14 seconds, or sooner when the sleeper is woken.
    for (qsizetype i = 0; i < moments.size(); ++i) {
        if (i > 0) {
            co_await _sleeper.sleep(7);
            // A sign-out during the gap ends the replay: the rest belonged to that account.
            if (!session.alive())
                co_return;
        }
        if (_moments.replay(moments.at(i), *sender))
            _notify();
    }
}

void AppState::preview(const Spark &spark, const Profile &profile, const QString &text)
{
    if (!_moments.preview(spark, profile, text, isPartner(profile)))
        _error = kPreviewRefused;
    _notify();
}

void AppState::finishShow()
{
    if (_moments.finishShow())
        _notify();
}

// ---- sending ---------------------------------------------------------------------------------

QCoro::Task<bool> AppState::send(Profile friendProfile, Gesture gesture, QString text, std::optional<Spark> spark)
{
    // The local shared_ptr keeps this client alive across the waits, even if _relay is replaced
    // meanwhile.
    const std::shared_ptr<RelayClient> relay = _relay;
    if (!relay)
        co_return false;
    const QString trimmed = text.trimmed();
    // A text of nothing but spaces sends the gesture's own message. onSent below receives the
    // trimmed text instead, which is then empty.
    const QString message = graphemeCut(trimmed.isEmpty() ? gesture.message : trimmed, 120);
    // Capturing by reference works because the locals live in this coroutine's frame, which stays
    // suspended until _operation has finished.
    std::function<QCoro::Task<void>()> call = [&]() -> QCoro::Task<void> {
        const QString tone = isPartner(friendProfile) ? QStringLiteral("partner") : QStringLiteral("friendly");
        std::optional<QString> surprise;
        if (spark)
            surprise = spark->id;
        co_await relay->send(gesture.id, newId(), friendProfile.id(), message, tone, surprise);
    };
    const Operation how{.clears = Clears::errorAndNotice};
    if (co_await _operation(how, std::move(call)) != Outcome::done)
        co_return false;
    _notice = QStringLiteral("Sent to ") + displayName(friendProfile) + u'.';
    // The notice is also tied to its chat: a friend with the id "ab1" gives the key "friend:AB1".
    _noticeChat = std::pair(QStringLiteral("friend:") + friendProfile.id().toUpper(), *_notice);
    if (onSent)
        onSent(friendProfile, gesture, trimmed);
    _notify();
    co_return true;
}

QCoro::Task<void> AppState::sendPlain(QString friendId, QString text)
{
    const std::shared_ptr<RelayClient> relay = _relay;
    // Failures leave as exceptions here, and neither notice nor error is set, unlike in send.
    if (!relay)
        throw ZqFailure(QStringLiteral("Sign in first."));
    // The assistant's limit is in UTF-16 units; a surrogate pair is never split.
    const QString cut = utf16Cut(text, 120);
    const std::optional<QString> surprise;
    co_await relay->send(QStringLiteral("wave"), newId(), friendId, cut, QStringLiteral("friendly"), surprise);
}

} // namespace zq
