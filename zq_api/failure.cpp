/*
 * Builds the exception and encodes its message once, because what() returns a pointer into that
 * stored UTF-8 copy.
 */
#include "zq_api/failure.h"

namespace zq {

ZqFailure::ZqFailure(QString message, std::optional<QString> reason, std::optional<int> status,
                     std::optional<QJsonObject> body)
    : _message(std::move(message)), _reason(std::move(reason)), _status(status), _body(std::move(body)),
      _utf8(_message.toUtf8())
{
}

} // namespace zq
