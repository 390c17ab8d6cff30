#pragma once

#include "zq_updater/release.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace zq {

// Puts a downloaded release in place of the running copy.
class Installer {
public:
    virtual ~Installer() = default;
    // A message for the user, or none when the app is about to restart. Failures raise.
    virtual QCoro::Task<std::optional<QString>> install(QString currentVersion, Release release, QString zipPath) = 0;
};

} // namespace zq
