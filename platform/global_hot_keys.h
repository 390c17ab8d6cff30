#pragma once

#include "platform/platform_services.h"

#include <QString>
#include <Qt>

#include <functional>
#include <memory>
#include <stdexcept>

namespace zq {

// A hot key that could not be had; the message says why.
class HotKeyFailure : public std::runtime_error {
public:
    explicit HotKeyFailure(const QString &why) : std::runtime_error(why.toStdString()) {}
};

// One system-wide key combination: a letter key (Qt::Key_A … Qt::Key_Z) with modifiers, where
// Qt::AltModifier is the Alt (Option) key.
struct HotKey {
    Qt::Key key = Qt::Key_unknown;
    Qt::KeyboardModifiers modifiers;
};

// The platform's global hot keys: they fire while any application is in front. The host registers
// them in the "global hot keys" slot.
class GlobalHotKeys : public PlatformService {
public:
    static constexpr char kServiceName[] = "global hot keys";

    QString name() const override { return QString::fromLatin1(kServiceName); }
    // Removes every hot key this app registered.
    virtual void unregisterAll() = 0;
    // Registers `hotKey` under `id`; `onKeyDown` runs on the UI event loop at each press.
    // Raises HotKeyFailure when the system does not give the key.
    virtual void registerHotKey(const QString &id, HotKey hotKey, std::function<void()> onKeyDown) = 0;
};

// The hot keys of this platform: a key grab on the X11 root window when the app runs on X11;
// elsewhere (Wayland, offscreen) every registration fails with the reason. Needs the application object.
std::unique_ptr<GlobalHotKeys> makeGlobalHotKeys();

} // namespace zq
