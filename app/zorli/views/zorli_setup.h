#pragma once

#include "zq_zorli/zorli_provider_kind.h"

#include <QWidget>

class QLabel;

namespace zq {

class Button;
class TextField;
class ZorliChip;
class ZorliStore;

// The assistant's set-up page: free Zorli through the account, or the user's own AI key.
class ZorliSetup : public QWidget {
    Q_OBJECT
public:
    static constexpr int columnWidth = 520;

    explicit ZorliSetup(ZorliStore &store, QWidget *parent = nullptr);

    ZorliProviderKind chosen() const { return _chosen; }
    TextField *keyField() const { return _key; }
    TextField *modelField() const { return _model; }

private:
    void _choose(ZorliProviderKind kind);
    void _refresh();
    void _testAndSave();

    ZorliStore &_store;
    ZorliProviderKind _chosen = ZorliProviderKind::openai;
    QList<ZorliChip *> _chips;
    QLabel *_help;
    TextField *_key;
    TextField *_model;
    QLabel *_status;
    Button *_save;
};

} // namespace zq
