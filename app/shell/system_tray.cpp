/*
 * Builds the tray menu from what the owner's callbacks answer, and turns the key of a clicked item
 * back into a call of one of those callbacks. start() stores the callbacks, shows the icon and
 * runs the first refresh(); later refreshes are up to the owner, since nothing here watches for
 * changes. The keys written in refresh() and those compared in onTrayMenuItemClick() form pairs
 * and must change together.
 */
#include "app/shell/system_tray.h"

#include "app/app_log.h"
#include "zq_core/assets.h"

#include <QDebug>
#include <QStringList>

#include <exception>
#include <utility>

namespace zq {

namespace {

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

TrayMenuItem item(const QString &key, const QString &label)
{
    return TrayMenuItem{key, TrayMenuItem::Type::normal, label, {}};
}

TrayMenuItem separator()
{
    return TrayMenuItem{{}, TrayMenuItem::Type::separator, {}, {}};
}

} // namespace

SystemTray::SystemTray(TrayIcon *icon, QObject *parent)
    : QObject(parent)
    , _icon(icon)
{
}

QCoro::Task<bool> SystemTray::start(Callbacks callbacks)
{
    _callbacks = std::move(callbacks);
    // A standard exception from the icon or the first refresh becomes a plain false, so a desktop
    // without a tray does not stop the caller.
    try {
        if (!_icon)
            throw TrayFailure("no tray on this platform");
        _icon->show(findAsset(QStringLiteral("tray.png")), QStringLiteral("Vimbo Zorli"));
        _icon->setListener([this](const QString &key) { onTrayMenuItemClick(key); });
        co_await refresh();
    } catch (const std::exception &e) {
        qCDebug(zqApp).noquote() << QStringLiteral("The menu-bar icon could not be shown: ") + QString::fromUtf8(e.what());
        co_return false;
    }
    co_return true;
}

QCoro::Task<void> SystemTray::refresh()
{
    if (!_icon)
        co_return;
    QList<QPair<QString, QString>> people = _callbacks.people ? _callbacks.people() : QList<QPair<QString, QString>>();
    // Cut before the signature is made, so a change beyond the twelfth friend does not rebuild the
    // menu; a shorter list stays whole.
    people = people.mid(0, kPeople);
    const bool work = _callbacks.workMode && _callbacks.workMode();
    const bool zorli = _callbacks.zorliEnabled && _callbacks.zorliEnabled();
    QStringList pairs;
    for (const auto &[id, name] : people)
        pairs << id + QLatin1Char('=') + name;
    // Holds the changing inputs of the menu as one text, such as "false|true|7=Ann,9=Bo". A new
    // item that depends on other state needs that state in here too, or it would go stale.
    const QString signature = flag(work) + QLatin1Char('|') + flag(zorli) + QLatin1Char('|') + pairs.join(QLatin1Char(','));
    // The signature is unset before the first refresh and an unset optional equals no text, so the
    // first menu is built whatever the inputs are.
    if (_signature == signature)
        co_return;
    _signature = signature;

    QList<TrayMenuItem> menu{item(QStringLiteral("open"), QStringLiteral("Open Vimbo Zorli"))};
    if (zorli)
        menu << item(QStringLiteral("zorli"), QStringLiteral("Chat with Zorli"));
    if (_callbacks.toggleZorli)
        menu << item(QStringLiteral("zorli-toggle"), zorli ? QStringLiteral("Turn Zorli off") : QStringLiteral("Turn Zorli on"));
    if (!people.isEmpty() && _callbacks.sendToPerson) {
        TrayMenuItem wave{{}, TrayMenuItem::Type::submenu, QStringLiteral("Wave hello to…"), {}};
        TrayMenuItem hug{{}, TrayMenuItem::Type::submenu, QStringLiteral("Send a hug to…"), {}};
        for (const auto &[id, name] : people) {
            wave.items << item(QStringLiteral("wave:") + id, name);
            hug.items << item(QStringLiteral("hug:") + id, name);
        }
        menu << separator() << wave << hug;
    }
    menu << separator()
         << item(QStringLiteral("work"),
                 work ? QStringLiteral("Turn off Work mode") : QStringLiteral("Work mode (hide avatars and sounds)"))
         << separator() << item(QStringLiteral("quit"), QStringLiteral("Quit Vimbo Zorli"));
    _menu = menu;
    _icon->setMenu(menu);
}

void SystemTray::onTrayMenuItemClick(const QString &key)
{
    if (key == QLatin1String("open")) {
        if (_callbacks.open)
            _callbacks.open();
    } else if (key == QLatin1String("zorli")) {
        if (_callbacks.openZorli)
            _callbacks.openZorli();
    } else if (key == QLatin1String("zorli-toggle")) {
        if (_callbacks.toggleZorli)
            _callbacks.toggleZorli();
    } else if (key == QLatin1String("work")) {
        if (_callbacks.toggleWorkMode)
            _callbacks.toggleWorkMode();
    } else if (key == QLatin1String("quit")) {
        if (_callbacks.quit)
            _callbacks.quit();
    } else {
        // A person's item carries gesture and id in one key: "wave:42" splits into gesture "wave"
        // and person "42". The first colon counts, so an id with colons of its own stays whole; a
        // key with no colon, or with one at the front, is ignored.
        const qsizetype colon = key.indexOf(QLatin1Char(':'));
        if (colon >= 1 && _callbacks.sendToPerson)
            _callbacks.sendToPerson(key.mid(colon + 1), key.left(colon));
    }
}

} // namespace zq
