/*
 * Installs a copy of a bundle by running system tools one after another through the given runner.
 * move() tries the system folder and then the home one, and _copyInto() does the work for each:
 * copy to a staging name, set an existing target aside, rename the staging copy into place, delete
 * the old one. The exit statuses of the copy and of the rename into place decide the result; the
 * others are ignored.
 */
#include "app/updater/app_mover.h"

#include "app/updater/move_failed.h"

#include <QDateTime>

namespace zq {

// The argument lists are built before each co_await: GCC 12 miscompiles a braced list inside one.

AppMover::AppMover(ProcessRunner run, QString home)
    : now([] { return QDateTime::currentMSecsSinceEpoch(); }), _run(std::move(run)), _home(std::move(home))
{
}

QCoro::Task<bool> AppMover::_copyInto(QString bundlePath, QString target)
{
    // ".install-" keeps both temporary names out of the list of other copies.
    const QString stamp = QString::number(now());
    // With target "/Applications/Foo.app" and time 1700 the names are "Foo.app.install-1700" and
    // "Foo.app.install-old-1700" in the same folder, so the swaps below are renames within one
    // folder.
    const QString staging = target + QStringLiteral(".install-") + stamp;
    const QString replaced = target + QStringLiteral(".install-old-") + stamp;
    const QStringList removeStaging{QStringLiteral("-rf"), staging};
    const QStringList copy{bundlePath, staging};
    const QStringList setAside{target, replaced};
    const QStringList putInPlace{staging, target};
    const QStringList putBack{replaced, target};
    const QStringList removeReplaced{QStringLiteral("-rf"), replaced};
    co_await _run(QStringLiteral("/bin/rm"), removeStaging);
    if (co_await _run(QStringLiteral("/usr/bin/ditto"), copy) != 0) {
        co_await _run(QStringLiteral("/bin/rm"), removeStaging);
        co_return false;
    }
    // Fails harmlessly when there is no copy of that name yet.
    co_await _run(QStringLiteral("/bin/mv"), setAside);
    // The target name has to be free by now, as mv would put the copy inside an existing folder.
    if (co_await _run(QStringLiteral("/bin/mv"), putInPlace) != 0) {
        co_await _run(QStringLiteral("/bin/mv"), putBack);
        co_await _run(QStringLiteral("/bin/rm"), removeStaging);
        co_return false;
    }
    co_await _run(QStringLiteral("/bin/rm"), removeReplaced);
    co_return true;
}

QCoro::Task<QString> AppMover::move(QString bundlePath)
{
    const QString name = bundlePath.section(QLatin1Char('/'), -1);
    const QStringList destinations{QStringLiteral("/Applications"), _home + QStringLiteral("/Applications")};
    for (qsizetype i = 0; i < destinations.size(); ++i) {
        const QString target = destinations[i] + QLatin1Char('/') + name;
        // The home Applications folder may not exist yet; -p makes mkdir accept one that does.
        if (i == 1) {
            const QStringList make{QStringLiteral("-p"), destinations[i]};
            co_await _run(QStringLiteral("/bin/mkdir"), make);
        }
        if (co_await _copyInto(bundlePath, target)) {
            const QStringList quarantine{QStringLiteral("-dr"), QStringLiteral("com.apple.quarantine"), target};
            co_await _run(QStringLiteral("/usr/bin/xattr"), quarantine);
            co_return target;
        }
    }
    throw MoveFailed();
}

} // namespace zq
