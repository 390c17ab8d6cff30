#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <functional>

namespace zq {

// The menu-bar tray. Not built yet: its start answers false, so closing the window quits the app.
class SystemTray : public QObject {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<QList<QPair<QString, QString>>()> people; // (id, display name)
        std::function<QCoro::Task<void>()> open;
        std::function<void()> openZorli;
        std::function<QCoro::Task<void>()> quit;
        std::function<void(const QString &personId, const QString &gestureId)> sendToPerson;
        std::function<void()> toggleZorli;
        std::function<void()> toggleWorkMode;
        std::function<bool()> zorliEnabled;
        std::function<bool()> workMode;
    };

    explicit SystemTray(QObject *parent = nullptr);

    // Whether the icon came up.
    QCoro::Task<bool> start(Callbacks callbacks);
    QCoro::Task<void> refresh();

private:
    Callbacks _callbacks;
};

} // namespace zq
