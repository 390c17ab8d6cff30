/*
 * Keeps picture sets as folders on disk and mirrors one user's sets in memory. Loading records the
 * owner, scans that user's folder and replaces the list; adding and removing change the disk first
 * and then load again, so listeners hear of a change only through a load. User codes and poses
 * pass one name check before they become paths. File-system failures leave as exceptions, while
 * names that fail the check are passed over silently.
 */
#include "app/studio/avatar_library.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <utility>

namespace zq {

namespace {

const QString kMain = QStringLiteral("main");
const QString kPng = QStringLiteral(".png");

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // Throws instead of returning empty bytes, so an unreadable file is not mistaken for an empty
    // picture.
    if (!file.open(QIODevice::ReadOnly))
        throw AvatarLibraryError(QStringLiteral("Could not read %1: %2").arg(path, file.errorString()));
    return file.readAll();
}

} // namespace

QString SavedAvatar::id() const
{
    return QFileInfo(folder).fileName();
}

AvatarLibrary::AvatarLibrary(BaseFolder base, MillisecondClock now, QObject *parent)
    : QObject(parent)
    , _base(std::move(base))
    , _now(now ? std::move(now) : MillisecondClock([] { return QDateTime::currentMSecsSinceEpoch(); }))
{
}

bool AvatarLibrary::isSafeName(const QString &name)
{
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    return safe.match(name).hasMatch();
}

QString AvatarLibrary::_root() const
{
    return QDir(_base()).filePath(QStringLiteral("ai_library"));
}

std::optional<QString> AvatarLibrary::folderOf(const QString &userCode) const
{
    if (!isSafeName(userCode))
        return std::nullopt;
    // Upper-casing makes codes that differ only in case share one folder: "ab1" and "AB1" both
    // lead to "AB1".
    return QDir(_root()).filePath(userCode.toUpper());
}

QList<SavedAvatar> AvatarLibrary::_scan(const QString &userCode) const
{
    const std::optional<QString> folder = folderOf(userCode);
    QList<SavedAvatar> sets;
    // A user who has kept nothing has no folder yet, which gives an empty list, not an error.
    if (!folder || !QFileInfo(*folder).isDir())
        return sets;
    QDir user(*folder);
    if (!user.isReadable())
        throw AvatarLibraryError(QStringLiteral("Could not list %1").arg(*folder));
    for (const QFileInfo &entry : user.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort)) {
        SavedAvatar saved{entry.absoluteFilePath(), {}};
        for (const QFileInfo &file : QDir(entry.absoluteFilePath()).entryInfoList(QDir::Files, QDir::NoSort)) {
            if (!file.fileName().endsWith(kPng))
                continue;
            const QString pose = file.fileName().chopped(kPng.size());
            if (isSafeName(pose))
                saved.files.insert(pose, file.absoluteFilePath());
        }
        // A folder without a main picture is not listed, though it stays on disk.
        if (saved.files.contains(kMain))
            sets.append(saved);
    }
    // Ids compare as text, which puts the newest first as long as the stamps have equally many
    // digits: 1700000000001 comes before 1700000000000.
    std::sort(sets.begin(), sets.end(), [](const SavedAvatar &a, const SavedAvatar &b) { return a.id() > b.id(); });
    return sets;
}

QCoro::Task<void> AvatarLibrary::load(QString userCode)
{
    _owner = userCode;
    QList<SavedAvatar> sets = _scan(userCode);
    // A load for another user started meanwhile wins.
    if (_owner != userCode)
        co_return;
    _entries = std::move(sets);
    emit changed();
}

QCoro::Task<void> AvatarLibrary::add(QString userCode, QMap<QString, QByteArray> poses)
{
    if (!poses.contains(kMain))
        co_return;
    const std::optional<QString> user = folderOf(userCode);
    if (!user)
        co_return;
    // The duplicate check below reads _entries, so they must first be this user's sets.
    if (_owner != userCode)
        co_await load(userCode);
    const QByteArray &main = poses[kMain];
    for (const SavedAvatar &saved : std::as_const(_entries))
        if (readAll(saved.files.value(kMain)) == main)
            co_return;

    // Two sets saved within one millisecond would share a folder: never write into one that exists.
    qint64 stamp = _now();
    // Counts up to the first free number: with 1000 and 1001 taken, a set saved at 1000 goes into
    // 1002.
    while (QFileInfo::exists(QDir(*user).filePath(QString::number(stamp))))
        ++stamp;
    const QString folder = QDir(*user).filePath(QString::number(stamp));
    if (!QDir().mkpath(folder))
        throw AvatarLibraryError(QStringLiteral("Could not create %1").arg(folder));
    for (auto it = poses.begin(); it != poses.end(); ++it) {
        if (!isSafeName(it.key()))
            continue;
        QSaveFile file(QDir(folder).filePath(it.key() + kPng));
        // QSaveFile puts the data under its final name only on commit, so a failed or short write
        // leaves no half-written PNG there.
        if (!file.open(QIODevice::WriteOnly) || file.write(it.value()) != it.value().size() || !file.commit())
            throw AvatarLibraryError(QStringLiteral("Could not write %1: %2").arg(file.fileName(), file.errorString()));
    }
    co_await load(userCode);
}

QCoro::Task<void> AvatarLibrary::remove(SavedAvatar saved)
{
    // Only a set folder inside the library is ever deleted, whatever the caller hands in.
    const QFileInfo folder(saved.folder);
    // Canonical paths resolve links and "..", so the comparison is between real places. The folder
    // must lie exactly two levels below the root: root/ABC/123 passes, while root/ABC fails
    // because its parent is the root itself.
    const QString parent = QFileInfo(folder.absolutePath()).canonicalFilePath();
    const QString root = QFileInfo(_root()).canonicalFilePath();
    const bool inside = !root.isEmpty() && QFileInfo(parent).absolutePath() == root && isSafeName(folder.fileName());
    if (inside && folder.isDir() && !QDir(folder.absoluteFilePath()).removeRecursively())
        throw AvatarLibraryError(QStringLiteral("Could not delete %1").arg(saved.folder));
    // Reloads even when nothing was deleted, which also drops entries whose folders have vanished.
    // Before a first load there is no owner and so no list to refresh.
    if (_owner)
        co_await load(*_owner);
}

QCoro::Task<QMap<QString, QByteArray>> AvatarLibrary::read(SavedAvatar saved)
{
    QMap<QString, QByteArray> poses;
    for (auto it = saved.files.begin(); it != saved.files.end(); ++it)
        poses.insert(it.key(), readAll(it.value()));
    co_return poses;
}

} // namespace zq
