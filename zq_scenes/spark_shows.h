#pragma once

#include "zq_core/catalogue.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

namespace zq {

// One queued show: the spark, the moment's text, the tone and the sender's picture.
struct SparkShow {
    QString key{};        // the identity of the queue entry; each gets a fresh player
    Spark spark{};
    QString text{};
    bool partner = false;
    QImage senderPicture{}; // null: none
};

// Stands in for the central state's queue of spark shows until that state exists. Its finishShow is
// exactly what the root view hands the player as its done callback.
class SparkShows : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const QList<SparkShow> &shows() const { return _shows; }
    void enqueue(const SparkShow &show);
    // Drops the first show and notifies; with an empty queue nothing happens.
    void finishShow();

signals:
    void changed();

private:
    QList<SparkShow> _shows;
};

} // namespace zq
