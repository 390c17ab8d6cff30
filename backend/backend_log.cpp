/*
 * Turns a text into one time-stamped line on standard error, flushed before returning.
 */
#include "backend/backend_log.h"

#include <QDateTime>

#include <cstdio>

namespace zq::backend {

void logLine(const QString &text)
{
    // A plain local time prints without its offset; a fixed-offset one ends in, say, +02:00.
    const QByteArray line = (QDateTime::currentDateTime().toOffsetFromUtc(QDateTime::currentDateTime().offsetFromUtc())
                                 .toString(Qt::ISODateWithMs)
                             + u' ' + text + u'\n')
                                .toUtf8();
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fflush(stderr);
}

} // namespace zq::backend
