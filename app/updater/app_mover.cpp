#include "app/updater/app_mover.h"

#include "app/updater/move_failed.h"

#include <QDateTime>

namespace zq {

AppMover::AppMover(ProcessRunner run, QString home)
    : now([] { return QDateTime::currentMSecsSinceEpoch(); }), _run(std::move(run)), _home(std::move(home))
{
}

QCoro::Task<bool> AppMover::_copyInto(QString bundlePath, QString target)
{
    // ".install-" keeps both temporary names out of the list of other copies.
    const QString stamp = QString::number(now());
    const QString staging = target + QStringLiteral(".install-") + stamp;
    const QString replaced = target + QStringLiteral(".install-old-") + stamp;
    co_await _run(QStringLiteral("/bin/rm"), {QStringLiteral("-rf"), staging});
    if (co_await _run(QStringLiteral("/usr/bin/ditto"), {bundlePath, staging}) != 0) {
        co_await _run(QStringLiteral("/bin/rm"), {QStringLiteral("-rf"), staging});
        co_return false;
    }
    // Fails harmlessly when there is no copy of that name yet.
    co_await _run(QStringLiteral("/bin/mv"), {target, replaced});
    if (co_await _run(QStringLiteral("/bin/mv"), {staging, target}) != 0) {
        co_await _run(QStringLiteral("/bin/mv"), {replaced, target});
        co_await _run(QStringLiteral("/bin/rm"), {QStringLiteral("-rf"), staging});
        co_return false;
    }
    co_await _run(QStringLiteral("/bin/rm"), {QStringLiteral("-rf"), replaced});
    co_return true;
}

QCoro::Task<QString> AppMover::move(QString bundlePath)
{
    const QString name = bundlePath.section(QLatin1Char('/'), -1);
    const QStringList destinations{QStringLiteral("/Applications"), _home + QStringLiteral("/Applications")};
    for (qsizetype i = 0; i < destinations.size(); ++i) {
        const QString target = destinations[i] + QLatin1Char('/') + name;
        if (i == 1)
            co_await _run(QStringLiteral("/bin/mkdir"), {QStringLiteral("-p"), destinations[i]});
        if (co_await _copyInto(bundlePath, target)) {
            co_await _run(QStringLiteral("/usr/bin/xattr"), {QStringLiteral("-dr"), QStringLiteral("com.apple.quarantine"), target});
            co_return target;
        }
    }
    throw MoveFailed();
}

} // namespace zq
