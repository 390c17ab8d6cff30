#pragma once

#include <QString>

namespace zq {

// The name under which this computer shows in the account's device list (the local host name, tidied).
QString deviceName();
// The same rules applied to a given host name.
QString deviceNameFromHost(const QString &hostName);

} // namespace zq
