/*
 * Keeps a version and platform name and, on each check, counts the call and records whether it was
 * announced.
 */
#include "app/updater/updater.h"

#include <utility>

namespace zq {

Updater::Updater(QString version, QString platformName, QObject *parent)
    : QObject(parent)
    , _version(std::move(version))
    , _platformName(std::move(platformName))
{
}

QCoro::Task<void> Updater::check(bool announce)
{
    ++_checks;
    _lastCheckAnnounced = announce;
    co_return;
}

} // namespace zq
