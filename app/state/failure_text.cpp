/*
 * Rethrows the captured exception to sort it by type, since an exception_ptr cannot be inspected
 * directly.
 */
#include "app/state/failure_text.h"

namespace zq {

QString failureText(const std::exception_ptr &failure, const QString &otherwise)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ZqFailure &zq) {
        return zq.message();
    } catch (...) {
        return otherwise;
    }
}

} // namespace zq
