#pragma once

#include "zq_zorli/zorli_store.h"

#include <QObject>

namespace zq {

// The store's change notification that views, the tray and the companion listen to.
class ZorliListenable : public QObject {
    Q_OBJECT
public:
    explicit ZorliListenable(ZorliStore &store, QObject *parent = nullptr);
    ~ZorliListenable() override;

    ZorliStore &store() const { return _store; }

signals:
    void changed();

private:
    ZorliStore &_store;
    ZorliStore::ListenerId _listener;
};

} // namespace zq
