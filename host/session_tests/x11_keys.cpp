#include "host/session_tests/x11_keys.h"

#include "host/session_tests/x11_probe.h"

#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>

namespace zq::testing {

namespace {

struct Key {
    xcb_keycode_t code = 0;
    bool shifted = false;
};

// The first key that gives `sym` in the server's keyboard map, and whether Shift is needed.
Key keyOf(quint32 sym)
{
    const xcb_setup_t *setup = xcb_get_setup(connection());
    const int first = setup->min_keycode;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t *map = xcb_get_keyboard_mapping_reply(
        connection(), xcb_get_keyboard_mapping(connection(), xcb_keycode_t(first), uint8_t(count)), nullptr);
    Key found;
    if (map) {
        const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(map);
        // Unshifted first: a letter's own key before a shifted one elsewhere.
        for (int column = 0; column < std::min<int>(2, map->keysyms_per_keycode) && found.code == 0; ++column)
            for (int code = 0; code < count; ++code)
                if (syms[code * map->keysyms_per_keycode + column] == sym) {
                    found = {xcb_keycode_t(first + code), column == 1};
                    break;
                }
    }
    free(map);
    return found;
}

void send(uint8_t type, quint32 sym)
{
    xcb_test_fake_input(connection(), type, keyOf(sym).code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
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

void typeText(const QString &text)
{
    for (const QChar c : text) {
        // Letters: the key gives the small letter, Shift the capital.
        const quint32 sym = c.isUpper() ? c.toLower().unicode() : c.unicode();
        const Key key = keyOf(sym);
        if (c.isUpper() || key.shifted)
            typeKey(sym, {keysym::shift});
        else
            typeKey(sym);
    }
}

} // namespace zq::testing
