#include "zq_crypto/backup_work.h"
#include "zq_crypto/crypto_error.h"

#include "fixed_random.h"
#include "vectors.h"
#include "zq_testing/run_task.h"

#include <QJsonDocument>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

using namespace zq;
using namespace Qt::StringLiterals;

namespace {

QJsonObject parse(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Runs a task while a zero-interval timer counts the turns of the same loop, and notes whether a
// worker of the thread pool was busy at some turn before the task ended.
struct WhileWorking {
    int turns = 0;
    bool workerBusy = false;
};

template<typename T>
WhileWorking watchLoopWhile(QCoro::Task<T> task, T *result)
{
    WhileWorking seen;
    bool finished = false;
    QTimer turn;
    turn.setInterval(0);
    QObject::connect(&turn, &QTimer::timeout, [&] {
        if (finished)
            return;
        ++seen.turns;
        if (QThreadPool::globalInstance()->activeThreadCount() > 0)
            seen.workerBusy = true;
    });
    turn.start();
    auto noteEnd = [](QCoro::Task<T> work, T *out, bool *done) -> QCoro::Task<T> {
        T value = co_await std::move(work);
        *done = true;
        *out = value;
        co_return value;
    };
    zq::testing::runTask(noteEnd(std::move(task), result, &finished), nullptr, {.quietMs = 0, .realLimitMs = 120000});
    return seen;
}

} // namespace

// The background forms give exactly what the blocking forms give, the random bytes included.
TEST(BackupWork, SameBytesAndKeysAsTheBlockingForms)
{
    const AccountKeys keys = AccountKeys::generate(fixedRandom(1));
    const OrderedJson locked = zq::testing::runTask(
        lockBackupInBackground(keys, vectors::recoveryKey, fixedRandom(5), 64, 1));
    EXPECT_EQ(locked.toJson(), QByteArray(vectors::backupSmall));
    const AccountKeys opened = zq::testing::runTask(unlockBackupInBackground(parse(vectors::backupSmall), vectors::recoveryKey));
    EXPECT_EQ(opened.serialize(), vectors::senderSerialized);
}

// Failures keep their type and message across the thread.
TEST(BackupWork, FailuresArriveAsTheSameExceptions)
{
    try {
        zq::testing::runTask(unlockBackupInBackground(parse(vectors::backupSmall), u"0000-0000-0000-0000-0000-0000"_s));
        FAIL() << "a wrong key opened the backup";
    } catch (const CryptoFailure &failure) {
        EXPECT_EQ(failure.message(), u"That recovery key does not match."_s);
    }
    EXPECT_THROW(zq::testing::runTask(unlockBackupInBackground(parse(vectors::backupSmall), u"short"_s)), CryptoFormatError);
    QJsonObject malformed = parse(vectors::backupSmall);
    malformed.insert("c"_L1, u"not base64url!"_s);
    EXPECT_THROW(zq::testing::runTask(unlockBackupInBackground(malformed, vectors::recoveryKey)), CryptoDataError);
}

// A backup at the cost bounds (seconds of Argon2id) runs on a worker and leaves the event loop
// turning: while locking and while unlocking, the loop keeps delivering events and a pool worker is
// busy. How long the loop's gaps are is the system's to decide and is measured in bench_crypto.
TEST(BackupWork, TheLoopKeepsTurningAtTheCostBounds)
{
    const AccountKeys keys = AccountKeys::generate();
    const QString recovery = newRecoveryKey();
    OrderedJson locked;
    const WhileWorking locking = watchLoopWhile(
        lockBackupInBackground(keys, recovery, secureRandom(), BackupKdf::maxMemoryKiB, BackupKdf::maxIterations), &locked);
    AccountKeys opened = AccountKeys::generate();
    const WhileWorking unlocking =
        watchLoopWhile(unlockBackupInBackground(QJsonDocument::fromJson(locked.toJson()).object(), recovery), &opened);
    ASSERT_EQ(opened.serialize(), keys.serialize());

    // Work on the calling thread would end the task before the loop turned even once.
    for (const WhileWorking &seen : {locking, unlocking}) {
        EXPECT_GE(seen.turns, 2);
        EXPECT_TRUE(seen.workerBusy);
    }
}
