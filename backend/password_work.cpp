/*
 * Moves the slow password functions to Qt's global thread pool and brings each result back through
 * a future watcher owned by the context.
 */
#include "backend/password_work.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

namespace zq::backend {

namespace {

template <typename T, typename Work>
void later(QObject *context, Work work, std::function<void(T)> done)
{
    // Being a child of the context, the watcher dies with it, and the callback with the watcher.
    auto *watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcher<T>::finished, context, [watcher, done = std::move(done)] {
        const T result = watcher->result();
        watcher->deleteLater();
        done(result);
    });
    // Set only after connecting, so a quick job's signal isn't missed.
    watcher->setFuture(QtConcurrent::run(std::move(work)));
}

} // namespace

void hashPasswordLater(QObject *context, const QString &password, HashCost cost, std::function<void(QString)> done)
{
    later<QString>(context, [password, cost] { return hashPassword(password, cost); }, std::move(done));
}

void verifyPasswordLater(QObject *context, const QString &stored, const QString &password, std::function<void(bool)> done)
{
    later<bool>(context, [stored, password] { return verifyPassword(stored, password); }, std::move(done));
}

} // namespace zq::backend
