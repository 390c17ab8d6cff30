#pragma once

#include <QString>

namespace zq::backend {

// One line per entry on standard error: local ISO 8601 time, a blank, the text.
// Callers never pass a token, key, code or password.
void logLine(const QString &text);

} // namespace zq::backend
