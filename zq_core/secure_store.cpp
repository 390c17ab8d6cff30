/*
 * Stores secrets in the system keychain, or in a hash that can be told to fail. Each keychain call
 * builds one job, starts it, suspends until the job has finished and then turns its error into a
 * result or a SecureStoreError. The memory store follows the same contract without waiting, so
 * code using it meets the same empty results and exceptions.
 */
#include "zq_core/secure_store.h"

#include "zq_core/core_log.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

#include <memory>

namespace zq {

namespace {

template <typename JobT>
std::unique_ptr<JobT> makeJob(const QString &service, const QString &key)
{
    auto job = std::make_unique<JobT>(service);
    // A QtKeychain job deletes itself after finishing by default; here the unique_ptr owns it, and
    // the result is read after that signal.
    job->setAutoDelete(false);
    job->setInsecureFallback(false); // secrets never land in a plain file
    job->setKey(key);
    return job;
}

// The item's name and the keychain's reason, never the item's value; logged, since callers often
// go on without the item.
QString failure(const QKeychain::Job &job, const char *doing)
{
    const QString text = QStringLiteral("keychain error %1: %2").arg(static_cast<int>(job.error())).arg(job.errorString());
    qCWarning(zqCore).noquote() << "keychain: could not" << doing << job.key() << "-" << text;
    return text;
}

} // namespace

KeychainStore::KeychainStore(QString service) : _service(std::move(service)) {}

QCoro::Task<std::optional<QString>> KeychainStore::read(QString key)
{
    auto job = makeJob<QKeychain::ReadPasswordJob>(_service, key);
    job->start();
    // The job lives in the coroutine's frame, so it outlasts the suspension and its error and text
    // can be read afterwards.
    co_await qCoro(job.get(), &QKeychain::Job::finished);
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        throw SecureStoreError(failure(*job, "read"));
    co_return job->textData();
}

QCoro::Task<void> KeychainStore::write(QString key, QString value)
{
    auto job = makeJob<QKeychain::WritePasswordJob>(_service, key);
    job->setTextData(value);
    job->start();
    co_await qCoro(job.get(), &QKeychain::Job::finished);
    if (job->error() != QKeychain::NoError)
        throw SecureStoreError(failure(*job, "write"));
}

QCoro::Task<void> KeychainStore::remove(QString key)
{
    auto job = makeJob<QKeychain::DeletePasswordJob>(_service, key);
    job->start();
    co_await qCoro(job.get(), &QKeychain::Job::finished);
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        throw SecureStoreError(failure(*job, "remove"));
}

// Counts down one planned failure per call: after failNext(2) two calls throw and the third works.
// Callers run it before touching _items, so a failed call changes nothing. The exception is kept
// in the task and comes out where that is awaited.
void MemorySecureStore::maybeFail()
{
    if (_failures > 0) {
        --_failures;
        throw SecureStoreError(QStringLiteral("keychain unavailable"));
    }
}

QCoro::Task<std::optional<QString>> MemorySecureStore::read(QString key)
{
    maybeFail();
    auto it = _items.constFind(key);
    if (it == _items.constEnd())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<void> MemorySecureStore::write(QString key, QString value)
{
    maybeFail();
    _items.insert(key, value);
    // Nothing is awaited here; this statement is what makes the function a coroutine and so gives
    // it a task to return.
    co_return;
}

QCoro::Task<void> MemorySecureStore::remove(QString key)
{
    maybeFail();
    _items.remove(key);
    co_return;
}

} // namespace zq
