#pragma once

#include "platform/platform_services.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>

namespace zq {

// One entry of the tray's menu; submenus carry their own items.
struct TrayMenuItem {
    enum class Type { normal, separator, submenu };
    QString key;
    Type type = Type::normal;
    QString label;
    QList<TrayMenuItem> items;

    friend bool operator==(const TrayMenuItem &, const TrayMenuItem &) = default;
};

// Raised when the icon cannot be shown (no tray on this desktop).
class TrayFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The icon in the desktop's tray or menu bar with its menu. Labels are shown as written.
class TrayIcon : public PlatformService {
public:
    static constexpr char kServiceName[] = "menu-bar tray";
    QString name() const override { return QString::fromLatin1(kServiceName); }

    // Shows the icon from the picture at `path` (with its @2x beside it); raises TrayFailure.
    virtual void show(const QString &path, const QString &toolTip) = 0;
    virtual void setMenu(const QList<TrayMenuItem> &items) = 0;
    // Runs with the key of each chosen item.
    virtual void setListener(std::function<void(const QString &key)> chosen) = 0;
};

} // namespace zq
