#pragma once

#include "zq_api/failure.h"

#include <QString>

#include <exception>

namespace zq {

// What a failure says to the user: a ZqFailure's own message, word for word; anything else (a reply
// that does not fit the model, say) reads as `otherwise`, by default the relay's unreadable-reply text.
QString failureText(const std::exception_ptr &failure, const QString &otherwise = ZqFailure::unreadable());

} // namespace zq
