/*
 * Works out from the executable path where the running app sits and keeps its surroundings tidy:
 * it offers to move the bundle into Applications, trashes older update backups and asks about
 * other copies with the same bundle id. Small helpers work out paths and lists, and the coroutines
 * act on them. Prompts, processes and the exit come in through Platform, while the two "never"
 * answers persist in Prefs and are read before the prompt they silence.
 */
#include "app/updater/app_copies.h"

#include "app/updater/move_failed.h"
#include "zq_core/prefs.h"
#include "zq_updater/linux_installer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace zq::copies {

namespace {

// Reads the number after the last '-': "Foo.app.previous-1700" gives 1700. A name without a number
// there gives 0 and so sorts behind the stamped ones.
qint64 stampOf(const QString &path)
{
    bool ok = false;
    const qint64 stamp = path.section(QLatin1Char('-'), -1).toLongLong(&ok);
    return ok ? stamp : 0;
}

qint64 nowOf(const Platform &platform)
{
    return platform.now ? platform.now() : QDateTime::currentMSecsSinceEpoch();
}

} // namespace

std::optional<QString> bundlePathOf(const QString &executablePath)
{
    const qsizetype at = executablePath.indexOf(QStringLiteral(".app/Contents/MacOS/"));
    if (at < 0)
        return std::nullopt;
    // The 4 keeps ".app" itself: "/Applications/Foo.app/Contents/MacOS/Foo" matches at 17, and
    // left(21) gives "/Applications/Foo.app".
    return executablePath.left(at + 4);
}

bool shouldOfferMove(bool never, const QString &executablePath, const QString &home)
{
    const std::optional<QString> bundle = bundlePathOf(executablePath);
    if (!bundle || never || bundle->startsWith(QStringLiteral("/Applications/"))
        || bundle->startsWith(home + QStringLiteral("/Applications/")))
        return false;
    for (const char *place : {"/build/macos/", "/DerivedData/", "/Build/Products/"}) {
        if (bundle->contains(QLatin1String(place)))
            return false;
    }
    return true;
}

QStringList oldBackups(const QString &path, const QStringList &folderEntries)
{
    QStringList backups;
    for (const QString &entry : folderEntries) {
        if (entry.startsWith(path + QStringLiteral(".previous-")))
            backups << entry;
    }
    // Newest first, so the entry dropped below is the newest: stamps 100, 300, 200 sort to 300,
    // 200, 100 and the result is 200, 100. A single backup yields an empty list.
    std::stable_sort(backups.begin(), backups.end(),
                     [](const QString &a, const QString &b) { return stampOf(a) > stampOf(b); });
    if (!backups.isEmpty())
        backups.removeFirst();
    return backups;
}

std::optional<QString> bundleIdOf(const QString &bundlePath)
{
    QFile file(bundlePath + QStringLiteral("/Contents/Info.plist"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    const QString text = QString::fromUtf8(bytes);
    // Bytes that are not valid UTF-8 decode to replacement characters, so encoding them back no
    // longer gives the same bytes.
    if (text.toUtf8() != bytes) // a binary plist is no text
        return std::nullopt;
    static const QRegularExpression key(QStringLiteral("<key>CFBundleIdentifier</key>\\s*<string>([^<]+)</string>"));
    const QRegularExpressionMatch match = key.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

QStringList otherCopies(const QString &bundleId, const QList<QStringList> &folderListings, const QString &bundlePath)
{
    QStringList copies;
    for (const QStringList &listing : folderListings) {
        for (const QString &entry : listing) {
            // The id is compared last since that reads a file inside the entry. A bundle whose id
            // cannot be read gives no value, which never equals bundleId, so it is not listed.
            if (entry.endsWith(QStringLiteral(".app")) && entry != bundlePath
                && !entry.contains(QStringLiteral(".previous-")) && !entry.contains(QStringLiteral(".install-"))
                && bundleIdOf(entry) == bundleId)
                copies << entry;
        }
    }
    return copies;
}

QStringList folderListing(const QString &folder)
{
    QStringList paths;
    const QDir dir(folder);
    if (!dir.exists())
        return paths;
    // Hidden and System bring in dot files and broken links too; the paths are built from the
    // entry names, so links stay unresolved.
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries)
        paths << dir.absolutePath() + QLatin1Char('/') + entry.fileName();
    return paths;
}

QCoro::Task<bool> toTrash(QString path, Platform platform)
{
    if (platform.home.isEmpty())
        co_return false;
    const QString name = path.section(QLatin1Char('/'), -1);
    QString target = platform.home + QStringLiteral("/.Trash/") + name;
    // exists() follows links and is false for a dangling one, so isSymLink() is asked too. A taken
    // name gets the time appended, as in "Foo.app 1700", because rename does not overwrite.
    const QFileInfo existing(target);
    if (existing.exists() || existing.isSymLink())
        target += QLatin1Char(' ') + QString::number(nowOf(platform));
    if (QFile::rename(path, target))
        co_return true;
    // The path travels as the script's argument, so no character of it can change the statement.
    const QStringList arguments{
        QStringLiteral("-e"), QStringLiteral("on run argv"),
        QStringLiteral("-e"), QStringLiteral("tell application \"Finder\" to delete (POSIX file (item 1 of argv))"),
        QStringLiteral("-e"), QStringLiteral("end run"),
        path,
    };
    co_return co_await platform.run(QStringLiteral("/usr/bin/osascript"), arguments) == 0;
}

QCoro::Task<bool> offerMoveToApplications(Prefs &prefs, Platform platform)
{
    // A true result also means that bundlePathOf found a bundle, which the dereference below
    // relies on.
    if (!shouldOfferMove(prefs.boolean(moveNeverKey), platform.executablePath, platform.home))
        co_return false;
    AppMover mover(platform.run, platform.home);
    if (platform.now)
        mover.now = platform.now;
    const QString bundle = *bundlePathOf(platform.executablePath);
    const std::optional<QString> moved =
        co_await platform.askToMove(bundle, mover, [&prefs] { prefs.setValue(moveNeverKey, true); });
    if (!moved)
        co_return false;
    // The new copy is started detached and before the exit, so it does not end with this process.
    const QStringList opened{*moved};
    platform.startDetached(QStringLiteral("/usr/bin/open"), opened);
    platform.exit(0);
    co_return false;
}

QCoro::Task<void> tidyCopies(Prefs &prefs, Platform platform)
{
    const std::optional<QString> bundle = bundlePathOf(platform.executablePath);
    if (!bundle || bundle->contains(QStringLiteral("/Build/Products/")) || bundle->contains(QStringLiteral("/DerivedData/")))
        co_return;
    // Backups lie beside the bundle, so its parent folder is listed. This runs before the never
    // check, which silences only the question about duplicates.
    for (const QString &backup : oldBackups(*bundle, folderListing(QFileInfo(*bundle).absolutePath())))
        co_await toTrash(backup, platform);
    const std::optional<QString> id = bundleIdOf(*bundle);
    if (!id || prefs.boolean(copiesNeverKey))
        co_return;
    const QList<QStringList> listings{folderListing(QStringLiteral("/Applications")),
                                      folderListing(platform.home + QStringLiteral("/Applications"))};
    const QStringList others = otherCopies(*id, listings, *bundle);
    if (!others.isEmpty())
        co_await platform.askAboutDuplicates(others, [&prefs] { prefs.setValue(copiesNeverKey, true); });
}

QStringList tidyAppFolder(const QString &executablePath)
{
    const std::optional<QString> folder = LinuxInstaller::appFolderOf(executablePath);
    if (!folder)
        return {};
    QStringList gone;
    // A backup that could not be trashed is left out of the result, and the loop goes on with the
    // next.
    for (const QString &backup : oldBackups(*folder, folderListing(QFileInfo(*folder).absolutePath()))) {
        if (QFile::moveToTrash(backup))
            gone << backup;
    }
    return gone;
}

} // namespace zq::copies
