/*
 * Grabs letter shortcuts on the X11 root window, so they work while another program has the focus.
 * makeGlobalHotKeys() picks X11HotKeys when the application runs on X11 and libxcb loads, or else
 * NoHotKeys, which raises the reason on registration. Registering turns a letter into a keycode,
 * grabs it and records a Grab; the native event filter compares key presses with those records and
 * queues the callback. unregisterAll() releases what the records list, so a grab must never be
 * held without one.
 */
#include "platform/global_hot_keys.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeySequence>
#include <QList>
#include <QMetaObject>

#include <algorithm>
#include <type_traits>

#if defined(QT_FEATURE_xcb) && QT_FEATURE_xcb == 1 && __has_include(<xcb/xcb.h>)
// Needs both a Qt with xcb support and the xcb header; without them the X11 class is not compiled
// and the factory has only NoHotKeys to offer.
#define ZQ_X11_HOT_KEYS 1
#include <QLibrary>
#include <xcb/xcb.h>

#include <cstdlib>
#endif

namespace zq {

namespace {

// Where no grab can be had: every registration fails with the reason, and nothing is held.
class NoHotKeys final : public GlobalHotKeys {
public:
    explicit NoHotKeys(QString why) : _why(std::move(why)) {}
    void unregisterAll() override {}
    void registerHotKey(const QString &, HotKey, std::function<void()>) override { throw HotKeyFailure(_why); }

private:
    QString _why;
};

// Readable text for error messages, such as Ctrl+Shift+K, in the same form whatever the user's
// language.
QString keyName(const HotKey &hotKey)
{
    return QKeySequence(QKeyCombination(hotKey.modifiers, hotKey.key)).toString(QKeySequence::PortableText);
}

#ifdef ZQ_X11_HOT_KEYS

// libxcb is reached through the already loaded library rather than linked, so the app still starts
// where it is missing; the grab then simply cannot be had.
struct Xcb {
    // These pointers may be called only after load() returned true; they take their types from the
    // header's declarations, so a call is checked like a direct one.
    decltype(&xcb_get_setup) getSetup = nullptr;
    decltype(&xcb_setup_roots_iterator) rootsIterator = nullptr;
    decltype(&xcb_get_keyboard_mapping) keyboardMapping = nullptr;
    decltype(&xcb_get_keyboard_mapping_reply) keyboardMappingReply = nullptr;
    decltype(&xcb_get_keyboard_mapping_keysyms) keysyms = nullptr;
    decltype(&xcb_get_keyboard_mapping_keysyms_length) keysymsLength = nullptr;
    decltype(&xcb_grab_key_checked) grabKeyChecked = nullptr;
    decltype(&xcb_ungrab_key) ungrabKey = nullptr;
    decltype(&xcb_request_check) requestCheck = nullptr;
    decltype(&xcb_flush) flush = nullptr;

    bool load()
    {
        // Asks for major version 1 of the library. It stays loaded when this QLibrary object goes
        // away, so the resolved pointers outlive load().
        QLibrary library(QStringLiteral("xcb"), 1);
        if (!library.load())
            return false;
        const auto take = [&library](auto &slot, const char *name) {
            slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(library.resolve(name));
            return slot != nullptr;
        };
        // Stops at the first symbol not found: one missing function makes the whole load fail.
        return take(getSetup, "xcb_get_setup") && take(rootsIterator, "xcb_setup_roots_iterator") &&
               take(keyboardMapping, "xcb_get_keyboard_mapping") &&
               take(keyboardMappingReply, "xcb_get_keyboard_mapping_reply") &&
               take(keysyms, "xcb_get_keyboard_mapping_keysyms") &&
               take(keysymsLength, "xcb_get_keyboard_mapping_keysyms_length") &&
               take(grabKeyChecked, "xcb_grab_key_checked") && take(ungrabKey, "xcb_ungrab_key") &&
               take(requestCheck, "xcb_request_check") && take(flush, "xcb_flush");
    }
};

// Lock and NumLock (Mod2) change nothing about which combination was pressed.
constexpr quint16 kIgnoredMasks[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

// Works on Qt's own X connection, which it does not own. That is what makes the grabbed key
// presses arrive in Qt's event stream, where the filter sees them.
class X11HotKeys final : public GlobalHotKeys, public QAbstractNativeEventFilter {
public:
    X11HotKeys(Xcb xcb, xcb_connection_t *connection) : _xcb(xcb), _connection(connection)
    {
        // Grabs are placed on the root window of the connection's first screen.
        _root = _xcb.rootsIterator(_xcb.getSetup(_connection)).data->root;
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~X11HotKeys() override
    {
        // Without the application its X connection is gone, and the server dropped the grabs with it.
        if (QCoreApplication *app = QCoreApplication::instance()) {
            // Must come while the connection still exists, as it sends requests on it.
            unregisterAll();
            app->removeNativeEventFilter(this);
        }
    }

    void unregisterAll() override
    {
        for (const Grab &grab : std::as_const(_grabs)) {
            // Each hot key was grabbed once per ignored mask, so it takes the same four releases
            // to let it go.
            for (quint16 extra : kIgnoredMasks)
                _xcb.ungrabKey(_connection, grab.keycode, _root, grab.modifiers | extra);
        }
        _grabs.clear();
        // Requests wait in a client-side buffer; without the flush other programs could find the
        // keys still taken.
        _xcb.flush(_connection);
    }

    void registerHotKey(const QString &id, HotKey hotKey, std::function<void()> onKeyDown) override
    {
        if (hotKey.key < Qt::Key_A || hotKey.key > Qt::Key_Z)
            throw HotKeyFailure(QStringLiteral("Only letter keys can be global shortcuts."));
        // Key_A to Key_Z are consecutive, as are the keysyms: for Key_C the offset is 2, giving
        // 0x63.
        const xcb_keycode_t keycode = keycodeOf(0x61 + (hotKey.key - Qt::Key_A)); // the lower-case letter's keysym
        if (keycode == 0)
            throw HotKeyFailure(QStringLiteral("The keyboard has no %1 key.").arg(QChar(hotKey.key)));
        const quint16 modifiers = masksOf(hotKey.modifiers);
        // X matches the modifier state of a grab exactly, so Ctrl+K alone would not fire with
        // NumLock on. Grabbing all four combinations of the two locks covers that.
        for (quint16 extra : kIgnoredMasks) {
            const xcb_void_cookie_t cookie = _xcb.grabKeyChecked(_connection, 1, _root, modifiers | extra, keycode,
                                                                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
            // Waits for the server's verdict on this one grab. An error usually means another
            // client holds the combination; the error object belongs to the caller and is freed.
            if (xcb_generic_error_t *error = _xcb.requestCheck(_connection, cookie)) {
                std::free(error);
                // Undoes the grabs made before the failing one: if the third mask fails, the first
                // two are released and the loop stops at the third. The hot key is thus held
                // completely or not at all.
                for (quint16 done : kIgnoredMasks) {
                    if (done == extra)
                        break;
                    _xcb.ungrabKey(_connection, keycode, _root, modifiers | done);
                }
                _xcb.flush(_connection);
                throw HotKeyFailure(QStringLiteral("Another program already uses %1.").arg(keyName(hotKey)));
            }
        }
        // Recorded only after all four grabs succeeded; the plain modifiers are stored, without
        // the lock bits, to match what the filter compares.
        _grabs.append(Grab{id, keycode, modifiers, std::move(onKeyDown)});
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t" || !message)
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        // The top bit only marks events sent by another client, so it is masked off before
        // comparing the type.
        if ((event->response_type & 0x7f) != XCB_KEY_PRESS)
            return false;
        const auto *press = static_cast<const xcb_key_press_event_t *>(message);
        // Drops the locks and the mouse button bits above the low byte. Ctrl+Shift with NumLock
        // arrives as 0x15 and becomes 0x05, the value masksOf() gives for Ctrl+Shift.
        const quint16 pressed = press->state & ~(XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2) & 0xff;
        for (const Grab &grab : std::as_const(_grabs)) {
            if (grab.keycode == press->detail && grab.modifiers == pressed) {
                // Run after the event is handled, never inside Qt's event reading.
                QMetaObject::invokeMethod(QCoreApplication::instance(), grab.onKeyDown, Qt::QueuedConnection);
                // Ends the handling here, so Qt does not also deliver the key press to a window;
                // keys that match no grab pass on.
                return true;
            }
        }
        return false;
    }

private:
    struct Grab {
        QString id;
        xcb_keycode_t keycode = 0;
        quint16 modifiers = 0;
        std::function<void()> onKeyDown;
    };

    // Follows the usual X11 assignment of Alt to Mod1 and the Meta key to Mod4. Other Qt
    // modifiers, such as the keypad flag, add no bit.
    static quint16 masksOf(Qt::KeyboardModifiers modifiers)
    {
        quint16 masks = 0;
        if (modifiers & Qt::ShiftModifier)
            masks |= XCB_MOD_MASK_SHIFT;
        if (modifiers & Qt::ControlModifier)
            masks |= XCB_MOD_MASK_CONTROL;
        if (modifiers & Qt::AltModifier)
            masks |= XCB_MOD_MASK_1;
        if (modifiers & Qt::MetaModifier)
            masks |= XCB_MOD_MASK_4;
        return masks;
    }

    // The first keycode whose unshifted or shifted symbol is `keysym`; 0 when the keyboard has none.
    xcb_keycode_t keycodeOf(xcb_keysym_t keysym) const
    {
        const xcb_setup_t *setup = _xcb.getSetup(_connection);
        // Both ends count: keycodes 8 to 255 make 248, which still fits the request's 8-bit count.
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t *reply = _xcb.keyboardMappingReply(
            _connection, _xcb.keyboardMapping(_connection, setup->min_keycode, static_cast<quint8>(count)), nullptr);
        if (!reply)
            return 0;
        const xcb_keysym_t *symbols = _xcb.keysyms(reply);
        const int length = _xcb.keysymsLength(reply);
        const int perKey = reply->keysyms_per_keycode;
        // Latin capitals lie 0x20 below the small letters: 0x63 gives 0x43. `keysym` must
        // therefore be a lower-case letter.
        const xcb_keysym_t upper = keysym - 0x20;
        xcb_keycode_t found = 0;
        for (int index = 0; perKey > 0 && index < count && !found; ++index) {
            for (int column = 0; column < std::min(perKey, 2); ++column) {
                // The reply is one flat table with perKey symbols for each keycode. With a minimum
                // of 8 and 7 symbols per key, index 30 reads entries 210 and 211 and stands for
                // keycode 38.
                const int at = index * perKey + column;
                if (at < length && (symbols[at] == keysym || symbols[at] == upper)) {
                    found = static_cast<xcb_keycode_t>(setup->min_keycode + index);
                    break;
                }
            }
        }
        // `symbols` points into the reply, so it is freed only after the search.
        std::free(reply);
        return found;
    }

    Xcb _xcb;
    xcb_connection_t *_connection;
    xcb_window_t _root = 0;
    QList<Grab> _grabs;
};

#endif

} // namespace

std::unique_ptr<GlobalHotKeys> makeGlobalHotKeys()
{
#ifdef ZQ_X11_HOT_KEYS
    auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    auto *x11 = gui ? gui->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // A session on another platform, or an application without a GUI, has no X11 interface to ask.
    if (!x11 || !x11->connection())
        return std::make_unique<NoHotKeys>(QStringLiteral("Global shortcuts need an X11 session."));
    Xcb xcb;
    if (!xcb.load())
        return std::make_unique<NoHotKeys>(QStringLiteral("The X11 client library could not be loaded."));
    return std::make_unique<X11HotKeys>(xcb, x11->connection());
#else
    return std::make_unique<NoHotKeys>(QStringLiteral("This build has no global shortcuts."));
#endif
}

} // namespace zq
