#pragma once

#include "app/updater/update_release.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

namespace zq {

// The self-updater for the running version. Not built yet: a check finds nothing to offer.
class Updater : public QObject {
    Q_OBJECT
public:
    Updater(QString version, QString platformName, QObject *parent = nullptr);

    const QString &version() const { return _version; }
    const QString &platformName() const { return _platformName; }
    // The release the update prompt shows; none when there is nothing to prompt about.
    const std::optional<UpdateRelease> &promptRelease() const { return _promptRelease; }
    const std::optional<QString> &message() const { return _message; }

    // With `announce`, a newer release becomes the one to prompt about.
    QCoro::Task<void> check(bool announce);
    // How many checks ran, and whether the last one announced; start-up's order is checked by these.
    int checks() const { return _checks; }
    bool lastCheckAnnounced() const { return _lastCheckAnnounced; }

signals:
    void changed();

private:
    QString _version;
    QString _platformName;
    std::optional<UpdateRelease> _promptRelease;
    std::optional<QString> _message;
    int _checks = 0;
    bool _lastCheckAnnounced = false;
};

} // namespace zq
