/*
 * Builds the Linux installer for the running program, wiring detached process starts and the two
 * callbacks into it.
 */
#include "app/updater/make_installer.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

namespace zq {

std::shared_ptr<Installer> makeInstaller(std::function<void()> exitApp, LinuxInstaller::OpenUrl openUrl)
{
    // Links are resolved, so the installer gets the program's real location, not a link to it.
    const QString executable = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    return std::make_shared<LinuxInstaller>(
        executable, std::move(exitApp),
        [](const QString &program, const QStringList &arguments) { return QProcess::startDetached(program, arguments); },
        std::move(openUrl));
}

} // namespace zq
