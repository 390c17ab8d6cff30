#pragma once

#include "platform/tray_icon.h"

#include <QPointer>

#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace zq {

// The tray icon through Qt: a StatusNotifierItem where a watcher runs on the session bus, an
// XEmbed icon in an X11 tray otherwise. Either mouse button opens the menu.
class QtTrayIcon final : public TrayIcon {
public:
    QtTrayIcon();
    ~QtTrayIcon() override;

    void show(const QString &path, const QString &toolTip) override;
    void setMenu(const QList<TrayMenuItem> &items) override;
    void setListener(std::function<void(const QString &key)> chosen) override;

    QMenu *menu() const { return _menu.get(); }
    QSystemTrayIcon *icon() const { return _icon.get(); }

private:
    void fill(QMenu *menu, const QList<TrayMenuItem> &items);

    std::unique_ptr<QMenu> _menu;
    std::unique_ptr<QSystemTrayIcon> _icon;
    std::function<void(const QString &)> _chosen;
};

} // namespace zq
