/*
 * Checks that the registry keeps services in the order they were added and finds them by name or
 * by type, and that hot key registration without X11 raises its reason. A fake hot key service
 * sits between placeholders, so the lookup by type has one match.
 */
#include "platform/global_hot_keys.h"
#include "platform/platform_services.h"

#include <gtest/gtest.h>

using namespace zq;

namespace {

// Doesn't override name(), so the order test below sees the one that GlobalHotKeys gives.
class FakeHotKeys final : public GlobalHotKeys {
public:
    void unregisterAll() override {}
    void registerHotKey(const QString &, HotKey, std::function<void()>) override {}
};

} // namespace

TEST(PlatformRegistry, SlotsKeepTheirOrderAndAreFoundByNameOrKind)
{
    PlatformRegistry registry;
    registry.add(std::make_unique<PlaceholderService>("audio player"));
    auto hotKeys = std::make_unique<FakeHotKeys>();
    // Taken before the move, which leaves hotKeys null. The registry owns the object from then on.
    GlobalHotKeys *registered = hotKeys.get();
    registry.add(std::move(hotKeys));
    registry.add(std::make_unique<PlaceholderService>("window manager"));

    EXPECT_EQ(registry.names(), (QStringList{"audio player", "global hot keys", "window manager"}));
    EXPECT_EQ(registry.find("global hot keys"), registered);
    // get() tests each service with dynamic_cast, so it passes over the placeholder that comes
    // first.
    EXPECT_EQ(registry.get<GlobalHotKeys>(), registered);
    EXPECT_TRUE(registered->available());
    ASSERT_NE(registry.find("window manager"), nullptr);
    EXPECT_FALSE(registry.find("window manager")->available()); // a placeholder
    EXPECT_EQ(registry.find("tray"), nullptr);
}

TEST(PlatformRegistry, AnEmptyRegistryFindsNothing)
{
    const PlatformRegistry registry;
    EXPECT_TRUE(registry.names().isEmpty());
    EXPECT_EQ(registry.get<GlobalHotKeys>(), nullptr);
}

TEST(GlobalHotKeys, WithoutX11EveryRegistrationFailsWithTheReasonAndNothingElseHappens)
{
    // The tests run offscreen: there is no X11 connection to grab a key on.
    const std::unique_ptr<GlobalHotKeys> keys = makeGlobalHotKeys();
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(keys->name(), "global hot keys");
    int pressed = 0;
    try {
        keys->registerHotKey("quick hug", HotKey{Qt::Key_H, Qt::ControlModifier | Qt::AltModifier}, [&pressed] { ++pressed; });
        ADD_FAILURE() << "a key was grabbed without X11";
    } catch (const HotKeyFailure &failure) {
        EXPECT_STREQ(failure.what(), "Global shortcuts need an X11 session.");
    }
    // Called twice with nothing registered, since neither an empty nor a repeated call may fail.
    keys->unregisterAll();
    keys->unregisterAll();
    EXPECT_EQ(pressed, 0);
}
