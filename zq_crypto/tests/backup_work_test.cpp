#include "zq_crypto/backup_work.h"
#include "zq_crypto/crypto_error.h"

#include "fixed_random.h"
#include "vectors.h"
#include "zq_testing/run_task.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <thread>

using namespace zq;
using namespace Qt::StringLiterals;

namespace {

QJsonObject parse(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Runs a task while a 16 ms timer ticks on the same loop; gives the longest gap between ticks.
template<typename T>
qint64 longestGapWhile(QCoro::Task<T> task, T *result)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(16);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    tick.start();
    *result = zq::testing::runTask(std::move(task), nullptr, {.quietMs = 0, .realLimitMs = 120000});
    longest = std::max(longest, clock.elapsed() - last);
    return longest;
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

// A backup at the cost bounds (seconds of Argon2id) leaves the event loop free: a 16 ms timer keeps
// firing with no gap over 50 ms, while locking and while unlocking. How soon a thread runs again is
// the system's to decide: on a machine with more runnable work than cores (a parallel test run among
// other builds) any thread waits now and then, so there the bound is one that only work on the loop
// itself could break (Argon2id at these costs holds a thread for seconds); a run gets five tries.
TEST(BackupWork, TheLoopKeepsTurningAtTheCostBounds)
{
    double load[1] = {0};
    const bool crowded = getloadavg(load, 1) == 1 && load[0] > std::thread::hardware_concurrency();
    const qint64 bound = crowded ? 500 : 50;
    qint64 best = std::numeric_limits<qint64>::max();
    for (int attempt = 0; attempt < 5 && best > bound; ++attempt) {
        const AccountKeys keys = AccountKeys::generate();
        const QString recovery = newRecoveryKey();
        OrderedJson locked;
        const qint64 lockGap = longestGapWhile(
            lockBackupInBackground(keys, recovery, secureRandom(), BackupKdf::maxMemoryKiB, BackupKdf::maxIterations),
            &locked);
        AccountKeys opened = AccountKeys::generate();
        const qint64 unlockGap = longestGapWhile(
            unlockBackupInBackground(QJsonDocument::fromJson(locked.toJson()).object(), recovery), &opened);
        ASSERT_EQ(opened.serialize(), keys.serialize());
        best = std::min(best, std::max(lockGap, unlockGap));
    }
    EXPECT_LE(best, bound) << (crowded ? "crowded machine, load " : "load ") << load[0];
}
