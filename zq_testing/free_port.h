#pragma once

#include <QHostAddress>
#include <QTcpServer>

namespace zq::testing {

// A loopback port nobody listens on at this moment, for a server or a single-instance claim the
// test is about to start.
inline quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace zq::testing
