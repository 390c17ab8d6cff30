#pragma once

#include "zq_updater/installer.h"

#include <QStringList>
#include <QUrl>

#include <functional>

namespace zq {

// Installs a release over the Linux app folder: a self-contained folder "Vimbo Zorli" (or "Vimbo
// Zorli Native") with release.json beside bin/ and lib/. A writable copy is swapped by a detached
// shell script once the app has exited; anything else (the build tree, a read-only place) gets the
// verified folder opened in the file manager for the user to move.
class LinuxInstaller final : public Installer {
public:
    static constexpr const char *appId = "com.vimbozorli.native.studio";

    // Starts a program that outlives the app; true when it started.
    using StartDetached = std::function<bool(const QString &program, const QStringList &arguments)>;
    using OpenUrl = std::function<bool(const QUrl &url)>;

    LinuxInstaller(QString executable, std::function<void()> exitApp, StartDetached startDetached, OpenUrl openUrl);

    QCoro::Task<std::optional<QString>> install(QString currentVersion, Release release, QString zipPath) override;

    // Expands the archive beside it and answers the new app folder; raises with the user's sentence.
    QString verify(const QString &zipPath, const Release &release) const;
    // The nearest folder above the executable that holds release.json; none in the build tree.
    std::optional<QString> runningApp() const { return appFolderOf(_executable); }
    static std::optional<QString> appFolderOf(const QString &executable);
    // Whether a new file can be written into the folder (and removed again).
    static bool writable(const QString &folder);
    // The swap script; it takes every path as an argument.
    static QString script();

    // Replaces the writability check (a read-only place cannot be made for a test running as root).
    void setWritableCheck(std::function<bool(const QString &)> check) { _writable = std::move(check); }
    // How long the script waits for the app to exit: tries × interval seconds.
    void setWait(int tries, double interval);

private:
    QString _executable;
    std::function<void()> _exitApp;
    StartDetached _startDetached;
    OpenUrl _openUrl;
    std::function<bool(const QString &)> _writable = &LinuxInstaller::writable;
    int _tries = 150;
    double _interval = 0.2;
};

} // namespace zq
