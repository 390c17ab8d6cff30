/*
 * Runs picture normalising on a pool of its own and hands the result back to the awaiting
 * coroutine.
 */
#include "app/avatars/avatar_worker.h"

#include "zq_core/avatar_normalizer.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <utility>

namespace zq {

namespace {

QThreadPool &pool()
{
    // Never deleted, so no pool destructor waits for a running job when the program ends.
    static QThreadPool *one = [] {
        auto *threads = new QThreadPool;
        threads->setMaxThreadCount(1);
        return threads;
    }();
    return *one;
}

} // namespace

QCoro::Task<AvatarResult> AvatarWorker::normalize(QString specText, QByteArray bytes)
{
    // The closure owns both values, so the job does not depend on the caller's variables.
    QFuture<AvatarResult> future = QtConcurrent::run(&pool(), [specText = std::move(specText), bytes = std::move(bytes)] {
        return AvatarNormalizer::normalizeText(specText, bytes);
    });
    co_return co_await std::move(future);
}

} // namespace zq
