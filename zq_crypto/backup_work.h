#pragma once

#include "zq_crypto/key_backup.h"

#include <QCoroTask>

namespace zq {

// Argon2id at a backup's upper bounds takes seconds and hundreds of megabytes, and the relay
// chooses a backup's costs: these run it on a worker thread so the window keeps painting. Each
// takes its inputs by value and shares nothing with the caller while it runs; failures are the
// same exceptions as the blocking forms, raised on the caller's thread.
QCoro::Task<OrderedJson> lockBackupInBackground(AccountKeys keys, QString recoveryKey,
                                                const RandomSource &random = secureRandom(),
                                                quint32 memoryKiB = BackupKdf::defaultMemoryKiB,
                                                quint32 iterations = BackupKdf::defaultIterations);
QCoro::Task<AccountKeys> unlockBackupInBackground(QJsonObject backup, QString recoveryKey);

} // namespace zq
