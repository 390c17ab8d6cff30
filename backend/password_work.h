#pragma once

#include "backend/secrets.h"

#include <QObject>
#include <QString>

#include <functional>

namespace zq::backend {

// Argon2id runs on a worker thread so that held polls and other requests are not kept waiting;
// `done` runs on the caller's thread, and not at all once `context` is gone.
void hashPasswordLater(QObject *context, const QString &password, HashCost cost, std::function<void(QString)> done);
void verifyPasswordLater(QObject *context, const QString &stored, const QString &password, std::function<void(bool)> done);

} // namespace zq::backend
