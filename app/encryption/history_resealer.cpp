/*
 * Collects the user's own plain moments from relay replies and, in passes, seals each one and
 * sends the envelope to the relay. Noting files a copy under the upper-cased id and queues that
 * id; a pass walks a snapshot of the queue and drops an entry only after its envelope was sent.
 * Noting and clearing may happen while a pass waits, so the pass checks its period token after
 * each wait for sealing or sending.
 */
#include "app/encryption/history_resealer.h"

#include "app/encryption/e2ee_p.h"

#include <QJsonValue>

#include <exception>
#include <utility>

namespace zq {

namespace {

// Counts envelopes sent, not entries looked at: with 50 noted and 5 of them not sealable yet, a
// pass sends 40 and leaves 10.
constexpr int kPerPass = 40;
// In seconds, and slept only after a send, so skipped entries cost no wait.
constexpr double kPause = 0.15;

} // namespace

HistoryResealer::HistoryResealer(Timers &timers, Hooks hooks) : _timers(timers), _hooks(std::move(hooks)) {}

void HistoryResealer::note(const QJsonObject &item, const QString &kind, const std::optional<QString> &userId)
{
    const QJsonValue envelope = item.value(QStringLiteral("envelope"));
    if (!(envelope.isUndefined() || envelope.isNull()) || !userId)
        return;
    // Only the sender is upper-cased here, so the user id must already be in upper case to match.
    if (item.value(QStringLiteral("sender")).toString().toUpper() != *userId)
        return;
    const QJsonValue gesture = item.value(QStringLiteral("gesture"));
    const QJsonValue id = item.value(QStringLiteral("id"));
    if (!gesture.isString() || gesture.toString().isEmpty() || !id.isString() || id.toString().isEmpty())
        return;
    const QString key = id.toString().toUpper();
    QJsonObject copy = item;
    copy.insert(QStringLiteral("kind"), kind);
    // A moment noted again keeps its place in the queue, while its stored copy is replaced by the
    // newer one.
    if (!_pending.contains(key))
        _order.append(key);
    _pending.insert(key, copy);
}

// One removal is enough because noting never queues a key twice.
void HistoryResealer::forget(const QString &key)
{
    _pending.remove(key);
    _order.removeOne(key);
}

void HistoryResealer::clear()
{
    _order.clear();
    _pending.clear();
    // Released here because the abandoned pass will not touch the flag again; a new session can
    // start its own pass at once.
    _sealing = false;
    _period.renew();
}

QCoro::Task<void> HistoryResealer::seal()
{
    if (_sealing)
        co_return;
    _sealing = true;
    const LifetimeGuard::Token period = _period.token();
    std::exception_ptr failure;
    try {
        // Moments noted while this pass runs are not in the snapshot and wait for a later pass.
        const QStringList order = _order;
        int sent = 0;
        for (const QString &key : order) {
            ensureCurrent(period);
            if (sent >= kPerPass || !_hooks.ready())
                break;
            const auto found = _pending.constFind(key);
            if (found == _pending.cend())
                continue;
            // Copied, because noting another moment during an await may rehash the table and
            // invalidate the iterator.
            const QJsonObject item = *found;
            const QString kind = item.value(QStringLiteral("kind")).toString();
            const QString id = item.value(QStringLiteral("id")).toString();
            const QString text = item.value(QStringLiteral("text")).toString();
            QString charge = QStringLiteral("none");
            std::optional<OrderedJson> envelope;
            if (kind == QLatin1String("direct")) {
                std::optional<QString> spark;
                if (item.value(QStringLiteral("surprise")).isString())
                    spark = item.value(QStringLiteral("surprise")).toString();
                charge = _hooks.chargeFor(spark);
                const QJsonValue toneValue = item.value(QStringLiteral("tone"));
                QString tone = QStringLiteral("friendly");
                if (toneValue.isString())
                    tone = toneValue.toString();
                OrderedJson payload = OrderedJson::object();
                payload.insert(QStringLiteral("gesture"), item.value(QStringLiteral("gesture")).toString());
                payload.insert(QStringLiteral("text"), text);
                payload.insert(QStringLiteral("tone"), tone);
                if (spark) {
                    // A duration is written only with a surprise: a numeric 6 stays 6, a missing
                    // or non-numeric one becomes 4.
                    const QJsonValue duration = item.value(QStringLiteral("duration"));
                    payload.insert(QStringLiteral("surprise"), *spark);
                    if (duration.isDouble())
                        payload.insert(QStringLiteral("duration"), OrderedJson(duration));
                    else
                        payload.insert(QStringLiteral("duration"), 4);
                }
                payload.insert(QStringLiteral("charge"), charge);
                const QString recipient = item.value(QStringLiteral("recipient")).toString();
                const QStringList readers(recipient);
                envelope = co_await _hooks.seal(id, recipient, readers, std::move(payload));
            } else if (kind == QLatin1String("circle")) {
                const QString circle = item.value(QStringLiteral("circle")).toString();
                OrderedJson payload = OrderedJson::object();
                payload.insert(QStringLiteral("gesture"), item.value(QStringLiteral("gesture")).toString());
                payload.insert(QStringLiteral("text"), text);
                // An unknown circle leaves the envelope empty, so the entry is kept like one whose
                // readers lack keys.
                if (const std::optional<QStringList> readers = _hooks.circleReaders(circle))
                    envelope = co_await _hooks.seal(id, circle, *readers, std::move(payload));
            }
            // Without this check, an envelope sealed for a cleared session could go out on the
            // next session's client.
            ensureCurrent(period);
            // An entry that cannot be sealed yet keeps its place; the pass goes on with the rest.
            if (!envelope)
                continue;
            const std::shared_ptr<RelayClient> relay = _hooks.relay();
            co_await relay->sealHistory(charge, std::move(*envelope), key, kind);
            ensureCurrent(period);
            // Reached only when the send did not raise; a failed send ends the pass and leaves
            // this entry and the rest queued.
            forget(key);
            ++sent;
            auto pause = _timers.sleep(kPause);
            co_await pause;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // After a clear the flag may already belong to a newer pass, so nothing of the object is
    // touched here.
    if (!period.alive())
        co_return;
    if (failure && !isAbandoned(failure))
        _hooks.log(QStringLiteral("Could not seal older messages yet: ") + describeFailure(failure));
    _sealing = false;
}

} // namespace zq
