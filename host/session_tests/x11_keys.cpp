#include "host/session_tests/x11_keys.h"

#include "host/session_tests/x11_probe.h"

#include <xcb/xtest.h>

#include <cstdlib>

namespace zq::testing {

namespace {

// The first key code that gives `sym` in the server's keyboard map, or 0.
xcb_keycode_t keycodeOf(quint32 sym)
{
    const xcb_setup_t *setup = xcb_get_setup(connection());
    const int first = setup->min_keycode;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t *map = xcb_get_keyboard_mapping_reply(
        connection(), xcb_get_keyboard_mapping(connection(), xcb_keycode_t(first), uint8_t(count)), nullptr);
    xcb_keycode_t found = 0;
    if (map) {
        const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(map);
        for (int code = 0; code < count && found == 0; ++code)
            for (int column = 0; column < map->keysyms_per_keycode; ++column)
                if (syms[code * map->keysyms_per_keycode + column] == sym) {
                    found = xcb_keycode_t(first + code);
                    break;
                }
    }
    free(map);
    return found;
}

void send(uint8_t type, quint32 sym)
{
    xcb_test_fake_input(connection(), type, keycodeOf(sym), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
}

} // namespace

void typeKey(quint32 sym, const QList<quint32> &modifiers)
{
    for (quint32 modifier : modifiers)
        send(XCB_KEY_PRESS, modifier);
    send(XCB_KEY_PRESS, sym);
    send(XCB_KEY_RELEASE, sym);
    for (auto it = modifiers.crbegin(); it != modifiers.crend(); ++it)
        send(XCB_KEY_RELEASE, *it);
    xcb_flush(connection());
    sync();
}

} // namespace zq::testing
