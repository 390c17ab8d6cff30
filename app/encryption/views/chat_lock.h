#pragma once

#include <QToolButton>

namespace zq {

class E2ee;

// The lock in a friend chat's header: shown only while messages with the friend are sealed; it
// opens the security code that two friends compare. Without an encryption manager it stays hidden.
class ChatLock : public QToolButton {
    Q_OBJECT
public:
    ChatLock(E2ee *e2ee, QString friendId, QString friendName, QWidget *parent = nullptr);
    ~ChatLock() override;

private:
    void refresh();
    void openCode();

    E2ee *_e2ee;
    QString _friendId;
    QString _friendName;
};

} // namespace zq
