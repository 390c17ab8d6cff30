#include "zq_core/device_prefs.h"
#include "zq_core/device_settings.h"
#include "zq_core/prefs.h"
#include "zq_testing/run_task.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

using namespace zq;

namespace {

void expectDefaults(const DeviceSettings &s)
{
    EXPECT_EQ(s.visibility().display(), AvatarDisplay::always);
    EXPECT_TRUE(s.visibility().showOwn());
    EXPECT_TRUE(s.visibility().hiddenPeople().isEmpty());
    EXPECT_TRUE(s.visibility().popUpPeople().isEmpty());
    EXPECT_FALSE(s.workMode());
    EXPECT_TRUE(s.sparksEnabled());
    EXPECT_TRUE(s.sound());
    EXPECT_FALSE(s.reduceMotion());
    EXPECT_DOUBLE_EQ(s.avatarScale(), 1.0);
    EXPECT_TRUE(s.peekWhenIdle());
    EXPECT_TRUE(s.floatOnStart());
    EXPECT_TRUE(s.hideWhenSharing());
    EXPECT_TRUE(s.notifications());
    EXPECT_FALSE(s.launchAtLogin());
    EXPECT_TRUE(s.spots().isEmpty());
    EXPECT_EQ(s.popUpSeconds(), 30);
    EXPECT_TRUE(s.keepFriendsWithApp());
    EXPECT_EQ(s, DeviceSettings());
}

} // namespace

TEST(DeviceSettings, NoStoredTextGivesEveryDefault)
{
    MemoryPrefs prefs;
    DevicePrefs device(prefs);
    expectDefaults(device.settings());
    expectDefaults(DeviceSettings::fromJson(QString()));
}

TEST(DeviceSettings, ReadsStoredValuesAsTheCaseTableSays)
{
    using Check = std::function<void(const DeviceSettings &)>;
    const QSet<QString> abc{"ABC"};
    struct Case {
        const char *json;
        Check check;
    } cases[] = {
        {R"({"popUpSeconds":1})", [](auto &s) { EXPECT_EQ(s.popUpSeconds(), 5); }},
        {R"({"popUpSeconds":1000})", [](auto &s) { EXPECT_EQ(s.popUpSeconds(), 600); }},
        {R"({"popUpSeconds":42.9})", [](auto &s) { EXPECT_EQ(s.popUpSeconds(), 42); }},
        {R"({"popUpSeconds":1e300})", [](auto &s) { EXPECT_EQ(s.popUpSeconds(), 600); }},
        {R"({"avatarScale":3})", [](auto &s) { EXPECT_DOUBLE_EQ(s.avatarScale(), 1.5); }},
        {R"({"avatarScale":0.2})", [](auto &s) { EXPECT_DOUBLE_EQ(s.avatarScale(), 0.6); }},
        {R"({"workMode":true,"avatarScale":"big"})", [](auto &s) { expectDefaults(s); }},
        {R"({"workMode":true,"popUpSeconds":"10"})", [](auto &s) { expectDefaults(s); }},
        {R"({"sound":"no"})", [](auto &s) { EXPECT_TRUE(s.sound()); }},
        {R"({"sound":false,"sparksEnabled":false,"peek":false,"floatStart":false,"hideSharing":false,"notify":false,"keepWithApp":false})",
         [](auto &s) {
             EXPECT_FALSE(s.sound() || s.sparksEnabled() || s.peekWhenIdle() || s.floatOnStart() || s.hideWhenSharing()
                          || s.notifications() || s.keepFriendsWithApp());
         }},
        {R"({"workMode":1,"reduceMotion":"true","atLogin":null})",
         [](auto &s) { EXPECT_FALSE(s.workMode() || s.reduceMotion() || s.launchAtLogin()); }},
        {R"({"workMode":true,"reduceMotion":true,"atLogin":true})",
         [](auto &s) { EXPECT_TRUE(s.workMode() && s.reduceMotion() && s.launchAtLogin()); }},
        {R"({"visibility":{"display":"sometimes","showOwn":0}})",
         [](auto &s) {
             EXPECT_EQ(s.visibility().display(), AvatarDisplay::always);
             EXPECT_TRUE(s.visibility().showOwn());
         }},
        {R"({"visibility":{"display":"onGreeting","showOwn":false,"hidden":["abc"],"popUp":["Abc","ABC"]}})",
         [abc](auto &s) {
             EXPECT_EQ(s.visibility().display(), AvatarDisplay::onGreeting);
             EXPECT_FALSE(s.visibility().showOwn());
             EXPECT_EQ(s.visibility().hiddenPeople(), abc);
             EXPECT_EQ(s.visibility().popUpPeople(), abc);
         }},
        {R"({"visibility":{"display":"hidden","hidden":["abc",1]},"workMode":true})",
         [](auto &s) {
             EXPECT_EQ(s.visibility(), AvatarVisibility());
             EXPECT_TRUE(s.workMode());
         }},
        {R"({"visibility":{"popUp":"ABC"},"sound":false})",
         [](auto &s) {
             EXPECT_EQ(s.visibility(), AvatarVisibility());
             EXPECT_FALSE(s.sound());
         }},
        {R"({"visibility":"always"})", [](auto &s) { EXPECT_EQ(s.visibility(), AvatarVisibility()); }},
        {R"({"spots":{"a1":{"edge":"middle","along":1.7},"b2":{"edge":"left"},"c3":{"edge":"top","along":-2},"d4":5}})",
         [](auto &s) {
             ASSERT_EQ(s.spots().size(), 2);
             EXPECT_EQ(s.spots().value("a1"), (DockPlacement{DockEdge::bottom, 1.0})); // key kept as written
             EXPECT_EQ(s.spots().value("c3"), (DockPlacement{DockEdge::top, 0.0}));
         }},
        {R"({"spots":[1,2],"notify":false})",
         [](auto &s) {
             EXPECT_TRUE(s.spots().isEmpty());
             EXPECT_FALSE(s.notifications());
         }},
        {"not json", [](auto &s) { expectDefaults(s); }},
        {"[true]", [](auto &s) { expectDefaults(s); }},
        {"", [](auto &s) { expectDefaults(s); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        c.check(DeviceSettings::fromJson(QString::fromUtf8(c.json)));
    }
}

TEST(DeviceSettings, WritesTheStoredFormWithKeysInTheirOrder)
{
    const auto visibility = AvatarVisibility()
                                .copyWith({.display = AvatarDisplay::onGreeting})
                                .withPerson("zed", false)
                                .withPerson("amy", false)
                                .withAlwaysOn("bob", false);
    const auto settings = DeviceSettings()
                              .copyWith({.visibility = visibility, .workMode = true, .avatarScale = 1.25, .popUpSeconds = 45})
                              .withSpot("p1", {DockEdge::left, 0.5});
    EXPECT_EQ(settings.toJson(),
              R"({"visibility":{"display":"onGreeting","showOwn":true,"hidden":["AMY","ZED"],"popUp":["BOB"]},)"
              R"("workMode":true,"sparksEnabled":true,"sound":true,"reduceMotion":false,"avatarScale":1.25,"peek":true,)"
              R"("floatStart":true,"hideSharing":true,"notify":true,"atLogin":false,"popUpSeconds":45,"keepWithApp":true,)"
              R"("spots":{"P1":{"edge":"left","along":0.5}}})");
}

TEST(DeviceSettings, WriteThenReadGivesAnEqualValue)
{
    const auto visibility = AvatarVisibility()
                                .copyWith({.display = AvatarDisplay::hidden, .showOwn = false, .hiddenPeople = QSet<QString>{"x-1"}})
                                .withAlwaysOn("Y-2", false);
    const DeviceSettings rich = DeviceSettings()
                                    .copyWith({.visibility = visibility,
                                               .workMode = true,
                                               .sparksEnabled = false,
                                               .sound = false,
                                               .reduceMotion = true,
                                               .avatarScale = 0.7 + 0.1 / 3,
                                               .peekWhenIdle = false,
                                               .floatOnStart = false,
                                               .hideWhenSharing = false,
                                               .notifications = false,
                                               .launchAtLogin = true,
                                               .popUpSeconds = 600,
                                               .keepFriendsWithApp = false})
                                    .withSpot("a", {DockEdge::right, 1.0 / 3})
                                    .withSpot("b", {DockEdge::top, 0.0})
                                    .withSpot("c", {DockEdge::bottom, 1.0});
    for (const DeviceSettings &s : {DeviceSettings(), rich})
        EXPECT_EQ(DeviceSettings::fromJson(s.toJson()), s) << s.toJson().toStdString();

    // The one difference: a pop-up time outside 5..600 comes back clamped.
    EXPECT_EQ(DeviceSettings::fromJson(rich.copyWith({.popUpSeconds = 2}).toJson()).popUpSeconds(), 5);
    EXPECT_EQ(DeviceSettings::fromJson(rich.copyWith({.popUpSeconds = 9000}).toJson()).popUpSeconds(), 600);
}

TEST(DeviceSettings, ValuesChangeOnlyThroughCopies)
{
    const DeviceSettings base;
    EXPECT_DOUBLE_EQ(base.copyWith({.avatarScale = 0.1}).avatarScale(), 0.6);
    EXPECT_DOUBLE_EQ(base.copyWith({.avatarScale = 9}).avatarScale(), 1.5);
    EXPECT_EQ(base.copyWith({.popUpSeconds = 2}).popUpSeconds(), 2); // clamped only when read back
    EXPECT_EQ(base.copyWith({}), base);

    const auto spotted = base.withSpot("abc-1", {DockEdge::right, 0.25});
    EXPECT_TRUE(base.spots().isEmpty());
    EXPECT_EQ(spotted.spots().keys(), QStringList{"ABC-1"});
    EXPECT_EQ(spotted.withSpot("ABC-1", {DockEdge::top, 0.5}).spots().size(), 1);

    const auto v = AvatarVisibility().withPerson("abc", false).withAlwaysOn("Def", false);
    for (const QString id : {"abc", "ABC", "aBc"}) {
        EXPECT_FALSE(v.isPersonVisible(id));
        EXPECT_TRUE(v.isAlwaysOn(id));
    }
    for (const QString id : {"def", "DEF"}) {
        EXPECT_TRUE(v.isPersonVisible(id));
        EXPECT_FALSE(v.isAlwaysOn(id));
    }
    EXPECT_TRUE(v.withPerson("ABC", true).isPersonVisible("abc"));
    EXPECT_TRUE(v.withAlwaysOn("def", true).isAlwaysOn("DEF"));
    EXPECT_EQ(v.copyWith({.hiddenPeople = QSet<QString>{"q"}}).hiddenPeople(), QSet<QString>{"Q"});
}

TEST(DeviceSettings, DockIsFixedAndSpotsAreFoundInAnyCase)
{
    const DeviceSettings s = DeviceSettings::fromJson(R"({"spots":{"abc":{"edge":"left","along":0.2}}})");
    EXPECT_EQ(s.dock(), (DockPlacement{DockEdge::bottom, 0.9}));
    EXPECT_EQ(s.copyWith({.dock = DockPlacement{DockEdge::top, 0.1}}).dock(), DeviceSettings::defaultDock);
    EXPECT_EQ(s.copyWith({.dock = DockPlacement{DockEdge::top, 0.1}}).toJson(), s.toJson()); // nothing new stored

    const DockPlacement left{DockEdge::left, 0.2};
    EXPECT_EQ(s.spotFor("ABC"), left); // a stored key of any case answers an upper-cased id
    EXPECT_EQ(s.spotFor("abc"), left);
    const auto upper = DeviceSettings().withSpot("xyz", left);
    EXPECT_EQ(upper.spotFor("xyz"), left);
    EXPECT_EQ(upper.spotFor("nobody"), std::nullopt);

    EXPECT_EQ((DockPlacement{DockEdge::left, 0.5}), (DockPlacement{DockEdge::left, 0.5 + 1e-10}));
    EXPECT_NE((DockPlacement{DockEdge::left, 0.5}), (DockPlacement{DockEdge::left, 0.5 + 1e-8}));
    EXPECT_NE((DockPlacement{DockEdge::left, 0.5}), (DockPlacement{DockEdge::right, 0.5}));
}

TEST(DevicePrefs, UpdateNotifiesBeforeItWritesAndANewHolderReadsItBack)
{
    MemoryPrefs prefs;
    DevicePrefs device(prefs);
    const auto quiet = device.settings().copyWith({.workMode = true, .popUpSeconds = 90});

    QStringList storedWhenNotified;
    QObject::connect(&device, &DevicePrefs::changed, [&] {
        EXPECT_EQ(device.settings(), quiet); // already current for listeners
        storedWhenNotified.append(prefs.string(DevicePrefs::key, "(nothing)"));
    });
    zq::testing::runTask(device.update(quiet));

    EXPECT_EQ(storedWhenNotified, QStringList{"(nothing)"});
    EXPECT_EQ(prefs.string(DevicePrefs::key), quiet.toJson());
    EXPECT_EQ(DevicePrefs(prefs).settings(), quiet);
}

TEST(DevicePrefs, QuickUpdatesEachNotifyAndTheLastOneIsStored)
{
    MemoryPrefs prefs;
    DevicePrefs device(prefs);
    QSignalSpy spy(&device, &DevicePrefs::changed);
    auto first = device.update(device.settings().copyWith({.sound = false}));
    auto second = device.update(device.settings().copyWith({.reduceMotion = true}));
    zq::testing::runTask(std::move(first));
    zq::testing::runTask(std::move(second));
    EXPECT_EQ(spy.count(), 2);
    const auto stored = DevicePrefs(prefs).settings();
    EXPECT_FALSE(stored.sound());
    EXPECT_TRUE(stored.reduceMotion());
}

TEST(DevicePrefs, AListenerThatUpdatesAgainLeavesItsNewerSettingsStored)
{
    MemoryPrefs prefs;
    DevicePrefs device(prefs);
    bool once = false;
    QObject::connect(&device, &DevicePrefs::changed, [&] {
        if (std::exchange(once, true))
            return;
        auto nested = device.update(device.settings().copyWith({.launchAtLogin = true}));
    });
    zq::testing::runTask(device.update(device.settings().copyWith({.workMode = true})));
    const auto stored = DevicePrefs(prefs).settings();
    EXPECT_TRUE(stored.workMode());
    EXPECT_TRUE(stored.launchAtLogin());
}

TEST(DevicePrefs, TheSettingsFileKeepsTheStoredTextIntact)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("prefs.ini");
    const auto settings = DeviceSettings()
                              .copyWith({.visibility = AvatarVisibility().withPerson("a,b", false), .avatarScale = 0.8})
                              .withSpot("x=\"1\"", {DockEdge::right, 0.125});
    {
        SettingsPrefs prefs(path);
        DevicePrefs device(prefs);
        zq::testing::runTask(device.update(settings));
    }
    SettingsPrefs prefs(path);
    EXPECT_EQ(prefs.string(DevicePrefs::key), settings.toJson());
    EXPECT_EQ(DevicePrefs(prefs).settings(), settings);
}
