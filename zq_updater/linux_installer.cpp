/*
 * Checks a downloaded Linux release and hands the folder swap to a shell script that outlives the
 * app. install() runs verify() first, then looks for the folder the running program belongs to.
 * When that folder and its parent both take new files, it writes the script beside the archive,
 * starts it through the injected launcher and calls the exit callback. Otherwise the verified
 * folder is opened for the user, if an opener was given, and a message is returned.
 */
#include "zq_updater/linux_installer.h"

#include "zq_updater/archive_reader.h"
#include "zq_updater/update_exception.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <fcntl.h>
#include <unistd.h>

namespace zq {

namespace {

const QString releaseFile = QStringLiteral("release.json");

QString wrongRelease()
{
    return QStringLiteral("The download wasn’t the expected Vimbo Zorli release.");
}

// Writes a new file that nobody else can have put there first.
bool writeNew(const QString &path, const QByteArray &bytes, mode_t mode)
{
    // O_EXCL makes the open fail when the name already exists, even as a symbolic link, so a
    // leftover file is neither reused nor followed.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    // A short write counts as failure, and the descriptor is closed whichever way the write went.
    const bool written = ::write(fd, bytes.constData(), static_cast<size_t>(bytes.size())) == bytes.size();
    return ::close(fd) == 0 && written;
}

} // namespace

LinuxInstaller::LinuxInstaller(QString executable, std::function<void()> exitApp, StartDetached startDetached,
                               OpenUrl openUrl)
    : _executable(std::move(executable))
    , _exitApp(std::move(exitApp))
    , _startDetached(std::move(startDetached))
    , _openUrl(std::move(openUrl))
{
}

// Both values reach the script as text. With 150 and 0.2 it gives up on the 150th check, after 149
// pauses or about 30 seconds.
void LinuxInstaller::setWait(int tries, double interval)
{
    _tries = tries;
    _interval = interval;
}

// The slow copy to the staging path finishes before the running folder is touched, so a failed
// copy leaves the installed app as it was. Two renames follow: running to backup, then staging to
// running. If the second fails, the backup is moved back, and the program at the app path is
// started in both cases.
QString LinuxInstaller::script()
{
    // Arguments: 1 the app's process id, 2 the new folder, 3 the running folder, 4 the staging path,
    // 5 the backup path, 6 the update folder, 7 tries, 8 seconds between tries.
    return QStringLiteral(R"sh(#!/bin/sh
trap '' HUP
pid="$1"; new="$2"; app="$3"; staging="$4"; backup="$5"; folder="$6"
tries="${7:-150}"; pause="${8:-0.2}"
count=0
while kill -0 "$pid" 2>/dev/null; do
  count=$((count + 1))
  if [ "$count" -ge "$tries" ]; then
    /bin/rm -rf -- "$folder"
    exit 1
  fi
  sleep "$pause"
done
if ! /bin/cp -a -- "$new" "$staging"; then
  /bin/rm -rf -- "$staging" "$folder"
  exit 1
fi
if ! /bin/mv -T -- "$app" "$backup"; then
  /bin/rm -rf -- "$staging" "$folder"
  exit 1
fi
if /bin/mv -T -- "$staging" "$app"; then
  status=0
else
  /bin/mv -T -- "$backup" "$app"
  /bin/rm -rf -- "$staging"
  status=1
fi
/bin/rm -rf -- "$folder"
setsid "$app/bin/vimbozorli" </dev/null >/dev/null 2>&1 &
exit "$status"
)sh");
}

bool LinuxInstaller::writable(const QString &folder)
{
    const QString probe = folder + QStringLiteral("/.zq-write-test-")
                          + QString::number(QDateTime::currentDateTimeUtc().toMSecsSinceEpoch() * 1000);
    if (!writeNew(probe, "x", 0600))
        return false;
    return QFile::remove(probe);
}

std::optional<QString> LinuxInstaller::appFolderOf(const QString &executable)
{
    // For /opt/Vimbo Zorli/bin/vimbozorli the search starts in bin, finds no release.json there,
    // and stops one level up. cdUp() fails at the root, which ends the loop.
    QDir folder = QFileInfo(executable).absoluteDir();
    for (;;) {
        if (QFileInfo(folder.filePath(releaseFile)).isFile())
            return folder.absolutePath();
        if (!folder.cdUp())
            return std::nullopt;
    }
}

QString LinuxInstaller::verify(const QString &zipPath, const Release &release) const
{
    const QString expanded = QFileInfo(zipPath).absolutePath() + QStringLiteral("/expanded");
    ArchiveReader::extract(zipPath, expanded);
    QString app = expanded + QStringLiteral("/Vimbo Zorli");
    if (!QFileInfo(app).isDir())
        app = expanded + QStringLiteral("/Vimbo Zorli Native");
    QFile file(app + QLatin1Char('/') + releaseFile);
    if (!file.open(QIODevice::ReadOnly) || file.size() > 65536)
        throw UpdateException(wrongRelease());
    // Text that isn't a JSON object gives an empty object here, so it fails the id comparison
    // below instead of needing its own check.
    const QJsonObject manifest = QJsonDocument::fromJson(file.readAll()).object();
    if (manifest.value(QStringLiteral("id")).toString() != QLatin1String(appId)
        || manifest.value(QStringLiteral("version")).toString() != release.version
        || !QFileInfo(app + QStringLiteral("/bin/vimbozorli")).isFile())
        throw UpdateException(wrongRelease());
    return app;
}

QCoro::Task<std::optional<QString>> LinuxInstaller::install(QString currentVersion, Release release, QString zipPath)
{
    const QString app = verify(zipPath, release);
    const QString folder = QFileInfo(zipPath).absolutePath();
    const std::optional<QString> running = runningApp();
    // The parent has to be writable too, because the staging and backup folders are created as
    // siblings of the running one.
    if (running && _writable(*running) && _writable(QFileInfo(*running).absolutePath())) {
        const QString stamp = QString::number(QDateTime::currentMSecsSinceEpoch());
        const QString scriptPath = folder + QStringLiteral("/install.sh");
        if (!writeNew(scriptPath, script().toUtf8(), 0700))
            throw std::runtime_error("the install script could not be written");
        // The order must match the script's $1 to $8, which begin at the process id.
        const QStringList arguments{
            QStringLiteral("/bin/sh"),
            scriptPath,
            QString::number(QCoreApplication::applicationPid()),
            app,
            *running,
            *running + QStringLiteral(".install-") + stamp,
            *running + QStringLiteral(".previous-") + currentVersion + QLatin1Char('-') + stamp,
            folder,
            QString::number(_tries),
            QString::number(_interval),
        };
        if (!_startDetached(QStringLiteral("setsid"), arguments))
            throw std::runtime_error("the install script could not be started");
        // Called only after the launcher reports success, so a failed start raises while the app
        // is still running.
        _exitApp();
        co_return std::nullopt;
    }
    if (_openUrl)
        _openUrl(QUrl::fromLocalFile(QFileInfo(app).absolutePath()));
    co_return QStringLiteral("Update verified. Move the new app in place of your copy, then reopen it.");
}

} // namespace zq
