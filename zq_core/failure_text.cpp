/*
 * Rethrows the exception being handled so that it can be caught by type, and returns its message.
 */
#include "zq_core/failure_text.h"

#include <exception>

namespace zq {

QString failureText()
{
    // A bare throw with no exception being handled would call std::terminate.
    if (!std::current_exception())
        return {};
    try {
        throw;
    } catch (const std::exception &failure) {
        return QString::fromUtf8(failure.what());
    } catch (...) {
        return QStringLiteral("an unknown failure");
    }
}

} // namespace zq
