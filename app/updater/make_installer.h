#pragma once

#include "zq_updater/linux_installer.h"

#include <memory>

namespace zq {

// The installer of the running app: the Linux app folder around this program, with the script
// started detached and the verified folder shown through `openUrl` when the swap cannot be done.
std::shared_ptr<Installer> makeInstaller(std::function<void()> exitApp, LinuxInstaller::OpenUrl openUrl);

} // namespace zq
