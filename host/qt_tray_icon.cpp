/*
 * Shows one tray icon with one menu, each made on first need, so show() and setMenu() may come in
 * either order and be repeated. A click on an entry passes its key to _chosen, which is looked up
 * at that moment, so a listener set later also serves a menu already built.
 */
#include "host/qt_tray_icon.h"

#include <QAction>
#include <QCursor>
#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

namespace zq {

namespace {

// A menu shows "&" as the start of a shortcut; names are shown as written.
QString literal(QString text)
{
    // "Salt & Pepper" becomes "Salt && Pepper", which the menu draws with a single "&".
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

QtTrayIcon::QtTrayIcon() = default;

QtTrayIcon::~QtTrayIcon()
{
    if (_icon)
        _icon->hide();
}

void QtTrayIcon::show(const QString &path, const QString &toolTip)
{
    // Both checks come before any change, so a failed show() leaves an earlier icon as it was.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        throw TrayFailure("this desktop has no tray");
    if (!QFileInfo::exists(path))
        throw TrayFailure(("no icon picture at " + path).toStdString());
    if (!_menu)
        _menu = std::make_unique<QMenu>();
    // Connected only when the icon is made; connecting on each show() would open the menu several
    // times per click.
    if (!_icon) {
        _icon = std::make_unique<QSystemTrayIcon>();
        QObject::connect(_icon.get(), &QSystemTrayIcon::activated, _menu.get(),
                         [menu = _menu.get()](QSystemTrayIcon::ActivationReason reason) {
                             // The left button opens the menu too; the right one does by itself.
                             if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                                 menu->popup(QCursor::pos());
                         });
    }
    QIcon icon(path);
    icon.setIsMask(true);
    _icon->setIcon(icon);
    _icon->setToolTip(toolTip);
    _icon->setContextMenu(_menu.get());
    _icon->show();
}

void QtTrayIcon::setMenu(const QList<TrayMenuItem> &items)
{
    if (!_menu)
        _menu = std::make_unique<QMenu>();
    // The menu is refilled, not replaced, because the icon and its click handler hold a pointer to
    // it.
    _menu->clear();
    fill(_menu.get(), items);
}

void QtTrayIcon::fill(QMenu *menu, const QList<TrayMenuItem> &items)
{
    for (const TrayMenuItem &item : items) {
        switch (item.type) {
        case TrayMenuItem::Type::separator:
            menu->addSeparator();
            break;
        case TrayMenuItem::Type::submenu:
            fill(menu->addMenu(literal(item.label)), item.items);
            break;
        case TrayMenuItem::Type::normal: {
            QAction *action = menu->addAction(literal(item.label));
            action->setData(item.key);
            // The key is captured by value, since items belongs to the caller and may be gone by
            // the time of the click.
            QObject::connect(action, &QAction::triggered, menu, [this, key = item.key] {
                if (_chosen)
                    _chosen(key);
            });
            break;
        }
        }
    }
}

void QtTrayIcon::setListener(std::function<void(const QString &key)> chosen)
{
    _chosen = std::move(chosen);
}

} // namespace zq
