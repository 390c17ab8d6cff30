#pragma once

#include <QLoggingCategory>
#include <QString>

namespace zq {

// The log category of the local backend ("zq.backend").
Q_DECLARE_LOGGING_CATEGORY(zqBackend)

} // namespace zq

namespace zq::backend {

// One line per entry on standard error: local ISO 8601 time, a blank, the text.
// Callers never pass a token, key, code or password.
void logLine(const QString &text);

} // namespace zq::backend
