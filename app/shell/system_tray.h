#pragma once

#include "platform/tray_icon.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <functional>
#include <optional>

namespace zq {

// The tray icon's menu: open the app, the assistant, a quick wave or hug to the first twelve
// friends, work mode and quit. The menu is built again only when what it shows changes.
class SystemTray : public QObject {
    Q_OBJECT
public:
    static constexpr int kPeople = 12;

    struct Callbacks {
        std::function<QList<QPair<QString, QString>>()> people; // (id, display name)
        std::function<QCoro::Task<void>()> open;
        std::function<void()> openZorli;
        std::function<QCoro::Task<void>()> quit;
        // May be missing.
        std::function<void(const QString &personId, const QString &gestureId)> sendToPerson;
        // May be missing.
        std::function<void()> toggleZorli;
        std::function<void()> toggleWorkMode;
        std::function<bool()> zorliEnabled;
        std::function<bool()> workMode;
    };

    // No icon: start answers false.
    explicit SystemTray(TrayIcon *icon = nullptr, QObject *parent = nullptr);

    // Whether the icon came up.
    QCoro::Task<bool> start(Callbacks callbacks);
    QCoro::Task<void> refresh();
    // The chosen item's key.
    void onTrayMenuItemClick(const QString &key);

    // The menu as last built.
    const QList<TrayMenuItem> &menu() const { return _menu; }

private:
    TrayIcon *_icon;
    Callbacks _callbacks;
    std::optional<QString> _signature;
    QList<TrayMenuItem> _menu;
};

} // namespace zq
