#pragma once

#include "app/watch/views/couch_services.h"
#include "zq_core/lifetime_guard.h"

#include <QList>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace zq {

class WatchRoom;

// The stage of a film that plays in each member's own browser: who picked it and where, whether
// the extension and this computer's tab are in step, and the ways to get there.
class StreamStage : public QWidget {
    Q_OBJECT
public:
    StreamStage(CouchServices services, WatchRoom &room, QWidget *parent = nullptr);
    ~StreamStage() override;

    void refresh();

    // The large icon of a streaming site.
    static QString iconOf(const QString &service);

private:
    CouchServices _services;
    WatchRoom &_room;
    QString _signature;
    // What each check line showed last, in order.
    QList<bool> _checks;
    QWidget *_frame = nullptr;
    LifetimeGuard _lifetime;
};

} // namespace zq
