#pragma once

#include <QString>

#include <exception>

namespace zq {

// The text shown for a failure of an encryption operation: a relay failure's or a typing mistake's
// own message, a recovery key that does not match in plain words, anything else as a general retry.
QString friendlyCryptoError(const std::exception_ptr &failure);

} // namespace zq
