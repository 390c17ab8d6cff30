/*
 * Finds the first header with the given name, ignoring case, or returns empty bytes.
 */
#include "zq_zorli/zorli_request.h"

namespace zq {

QByteArray ZorliHttpRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

} // namespace zq
