/*
 * Starts Xvfb in the caller's QProcess and reads the display number it prints.
 */
#include "zq_testing/x_server.h"

namespace zq::testing {

QByteArray firstLine(QProcess &process)
{
    QByteArray line;
    // Output may come in pieces. The limit applies to each wait, and a time-out or exit returns
    // whatever has arrived.
    while (!line.contains('\n') && process.waitForReadyRead(10000))
        line += process.readAllStandardOutput();
    return line.trimmed();
}

QByteArray startXvfb(QProcess &server, QSize screen)
{
    const QString size = QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height());
    // Descriptor 1 is standard output, where firstLine() reads.
    server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                                          size, QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    const QByteArray number = server.waitForStarted(10000) ? firstLine(server) : QByteArray();
    return number.isEmpty() ? QByteArray() : ":" + number;
}

} // namespace zq::testing
