#pragma once

#include <QCoroTask>
#include <QObject>

namespace zq {

// The assistant's state. Not built yet: it stays turned off, so every place that offers the
// assistant hides it as for a user who turned it off.
class ZorliStore : public QObject {
    Q_OBJECT
public:
    explicit ZorliStore(QObject *parent = nullptr);

    bool enabled() const { return _enabled; }
    QCoro::Task<void> init();
    // Without force, nothing happens while the account is unchanged.
    QCoro::Task<void> reload(bool force = false);
    QCoro::Task<void> setEnabled(bool enabled);

signals:
    void changed();

private:
    bool _enabled = false;
};

} // namespace zq
