/*
 * Runs the blocking backup functions on a thread-pool thread and gives their result back through a
 * coroutine. Each entry point packs its inputs into a callable; inBackground runs it, captures
 * either the result or the exception, and returns or rethrows it after the co_await.
 */
#include "zq_crypto/backup_work.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <variant>

namespace zq {

namespace {

template<typename T>
using Outcome = std::variant<T, std::exception_ptr>;

// QtConcurrent would wrap a foreign exception into QUnhandledException; carry it across as is.
template<typename T, typename Work>
QCoro::Task<T> inBackground(Work work)
{
    auto future = QtConcurrent::run([work = std::move(work)]() -> Outcome<T> {
        try {
            return work();
        } catch (...) {
            return std::current_exception();
        }
    });
    Outcome<T> outcome = co_await future;
    if (auto *failure = std::get_if<std::exception_ptr>(&outcome))
        std::rethrow_exception(*failure);
    co_return std::move(std::get<T>(outcome));
}

} // namespace

// This is not a coroutine itself: random is used before the function returns, so the reference
// need not outlive the call.
QCoro::Task<OrderedJson> lockBackupInBackground(AccountKeys keys, QString recoveryKey, const RandomSource &random,
                                                quint32 memoryKiB, quint32 iterations)
{
    // The random bytes are drawn here, so a caller's source is never used from another thread.
    const QByteArray drawn = draw(random, BackupKdf::saltBytes + nonceBytes);
    // Hands out the drawn bytes in consecutive slices, with offset moving on by count. lockBackup
    // must not ask for more than salt and nonce together, since mid would then return a short or
    // empty slice.
    auto replay = [drawn, offset = qsizetype(0)](qsizetype count) mutable {
        const QByteArray part = drawn.mid(offset, count);
        offset += count;
        return part;
    };
    return inBackground<OrderedJson>([keys = std::move(keys), recoveryKey = std::move(recoveryKey), replay,
                                      memoryKiB, iterations]() {
        return lockBackup(keys, recoveryKey, replay, memoryKiB, iterations);
    });
}

QCoro::Task<AccountKeys> unlockBackupInBackground(QJsonObject backup, QString recoveryKey)
{
    return inBackground<AccountKeys>([backup = std::move(backup), recoveryKey = std::move(recoveryKey)]() {
        return unlockBackup(backup, recoveryKey);
    });
}

} // namespace zq
