#pragma once

#include <QWidget>

class QVBoxLayout;

namespace zq {

class ZorliStore;

// The assistant's settings: the on/off switch, and while on, the connection, the advice mode and
// clearing the memory. Rebuilt on every change of the store.
class ZorliSettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit ZorliSettingsPage(ZorliStore &store, QWidget *parent = nullptr);

    // The connection row's subtitle for the store's state.
    static QString connectionText(const ZorliStore &store);

private:
    void _rebuild();

    ZorliStore &_store;
    QVBoxLayout *_column;
};

} // namespace zq
