#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>

namespace zq {

// Runs a program directly (no shell) and waits for it; its exit status.
using ProcessRunner = std::function<QCoro::Task<int>(QString program, QStringList arguments)>;

// Copies the running bundle into "/Applications", else into the home Applications folder. The copy
// lands under a temporary name beside the target first, so an installed copy is replaced only by a
// complete one and is put back when the swap fails.
class AppMover {
public:
    AppMover(ProcessRunner run, QString home);

    // The new bundle path; raises `MoveFailed` when neither destination worked.
    QCoro::Task<QString> move(QString bundlePath);

    // Milliseconds since the epoch, for the temporary names.
    std::function<qint64()> now;

private:
    QCoro::Task<bool> _copyInto(QString bundlePath, QString target);

    ProcessRunner _run;
    QString _home;
};

} // namespace zq
