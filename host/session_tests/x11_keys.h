#pragma once

// Keys as a person types them, through XTest on this process's own connection: they go to
// whichever window the server gives the keyboard focus.

#include <QList>
#include <QString>

#include <xcb/xcb.h>

namespace zq::testing {

// Presses `keysym` (an X keysym, e.g. XK_Tab 0xff09) while holding `modifiers` (keysyms too),
// then lets everything go, in the order a hand does.
void typeKey(quint32 keysym, const QList<quint32> &modifiers = {});

// Types `text` (ASCII) key by key, with Shift where the keyboard map asks for it.
void typeText(const QString &text);

// Keysyms the tests use.
namespace keysym {
constexpr quint32 tab = 0xff09;
constexpr quint32 ret = 0xff0d;
constexpr quint32 escape = 0xff1b;
constexpr quint32 space = 0x0020;
constexpr quint32 left = 0xff51;
constexpr quint32 up = 0xff52;
constexpr quint32 right = 0xff53;
constexpr quint32 down = 0xff54;
constexpr quint32 shift = 0xffe1;
constexpr quint32 control = 0xffe3;
constexpr quint32 q = 0x0071;
} // namespace keysym

} // namespace zq::testing
