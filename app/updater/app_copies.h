#pragma once

#include "app/updater/app_mover.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace zq {

class Prefs;

// The start-up steps that keep the installation tidy: the offer to move into Applications, the
// old update backups to the Trash, and the offer to trash other installed copies. On Linux only the
// backups of the app folder are tidied; the rest is the macOS form, run here only with fakes.
namespace copies {

inline const QString moveNeverKey = QStringLiteral("move.never");
inline const QString copiesNeverKey = QStringLiteral("copies.never");

// What the steps take from outside.
struct Platform {
    QString executablePath;
    QString home;
    ProcessRunner run;
    // Shows the move prompt; the new bundle path, or none when the user declined.
    std::function<QCoro::Task<std::optional<QString>>(QString bundlePath, AppMover &mover, std::function<void()> onNever)>
        askToMove;
    // Shows the duplicate prompt; completes when it is done.
    std::function<QCoro::Task<void>(QStringList paths, std::function<void()> onNever)> askAboutDuplicates;
    std::function<bool(const QString &program, const QStringList &arguments)> startDetached;
    std::function<void(int status)> exit;
    std::function<qint64()> now;
};

std::optional<QString> bundlePathOf(const QString &executablePath);
bool shouldOfferMove(bool never, const QString &executablePath, const QString &home);
// All but the newest "<path>.previous-…" backup among the entries, oldest last.
QStringList oldBackups(const QString &path, const QStringList &folderEntries);
QStringList otherCopies(const QString &bundleId, const QList<QStringList> &folderListings, const QString &bundlePath);
std::optional<QString> bundleIdOf(const QString &bundlePath);
// The full paths of the entries directly inside the folder, links not followed; empty when unreadable.
QStringList folderListing(const QString &folder);

// Moves an item into the user's Trash by renaming, else asks the Finder with the path passed as an
// argument (never inside the script text).
QCoro::Task<bool> toTrash(QString path, Platform platform);

QCoro::Task<bool> offerMoveToApplications(Prefs &prefs, Platform platform);
QCoro::Task<void> tidyCopies(Prefs &prefs, Platform platform);

// Linux: the app folder around the executable keeps its newest ".previous-" backup; the older ones
// go to the freedesktop Trash. Gives the paths that went.
QStringList tidyAppFolder(const QString &executablePath);

} // namespace copies
} // namespace zq
