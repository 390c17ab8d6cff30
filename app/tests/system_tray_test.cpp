/*
 * Checks the tray menu's contents, when it is rebuilt, which action a chosen key runs, and the
 * icon picture, all without a real tray. A fake icon records what SystemTray hands it and keeps
 * the listener, while a fixture supplies callbacks that read its plain fields and log actions as
 * strings. A test sets those fields and calls start, runs refresh after later changes, then
 * compares the recorded menu or the log. Coroutines are driven by runTask. The last test leaves
 * the fixture aside and measures pixels.
 */
#include "app/shell/system_tray.h"
#include "zq_core/assets.h"
#include "zq_core/virtual_time.h"
#include "zq_testing/run_task.h"

#include <QImage>
#include <QPainter>

#include <cmath>

#include <gtest/gtest.h>

using namespace zq;
using namespace zq::testing;

namespace {

class FakeTrayIcon final : public TrayIcon {
public:
    void show(const QString &path, const QString &toolTip) override
    {
        // Throws before recording anything; start is expected to turn this failure into false.
        if (broken)
            throw TrayFailure("no tray here");
        shownPath = path;
        tip = toolTip;
    }
    void setMenu(const QList<TrayMenuItem> &items) override
    {
        menu = items;
        // Counts each call, so a menu set again with equal contents still shows up as a rebuild.
        ++builds;
    }
    void setListener(std::function<void(const QString &)> chosen) override { listener = std::move(chosen); }

    bool broken = false;
    QString shownPath, tip;
    QList<TrayMenuItem> menu;
    int builds = 0;
    std::function<void(const QString &)> listener;
};

// Each item as key or label, submenus with their items in brackets.
QStringList outline(const QList<TrayMenuItem> &items)
{
    // Submenus recurse, giving for example "Wave hello to…[wave:B1=Tom]". A submenu's own key does
    // not appear, so these tests do not check it.
    QStringList lines;
    for (const TrayMenuItem &item : items) {
        if (item.type == TrayMenuItem::Type::separator)
            lines << QStringLiteral("-");
        else if (item.type == TrayMenuItem::Type::submenu)
            lines << item.label + QStringLiteral("[") + outline(item.items).join(QLatin1Char(',')) + QStringLiteral("]");
        else
            lines << item.key + QLatin1Char('=') + item.label;
    }
    return lines;
}

struct Tray {
    VirtualTime time;
    // Declared before the tray, which holds a pointer to it: members are built in this order and
    // destroyed in reverse.
    FakeTrayIcon icon;
    SystemTray tray{&icon};
    QList<QPair<QString, QString>> people;
    bool work = false, zorli = true;
    QStringList calls;

    bool start(bool withPerson = true)
    {
        SystemTray::Callbacks c;
        // The callbacks capture this and read the fields when called, so a test can change a field
        // and refresh without starting again. The fixture must therefore stay where it is in
        // memory.
        c.people = [this] { return people; };
        c.open = [this]() -> QCoro::Task<void> {
            calls << QStringLiteral("open");
            co_return;
        };
        c.openZorli = [this] { calls << QStringLiteral("zorli"); };
        c.quit = [this]() -> QCoro::Task<void> {
            calls << QStringLiteral("quit");
            co_return;
        };
        // Left empty when not wanted, which is how a test gets a tray without person actions. The
        // log puts the kind first, as in "hug>ABC".
        if (withPerson)
            c.sendToPerson = [this](const QString &id, const QString &kind) { calls << kind + QLatin1Char('>') + id; };
        c.toggleZorli = [this] { calls << QStringLiteral("toggle"); };
        c.toggleWorkMode = [this] { calls << QStringLiteral("work"); };
        c.zorliEnabled = [this] { return zorli; };
        c.workMode = [this] { return work; };
        return runTask(tray.start(std::move(c)), &time);
    }
};

TEST(SystemTray, TheMenuListsItsEntriesInOrder)
{
    Tray t;
    ASSERT_TRUE(t.start());
    EXPECT_TRUE(t.icon.shownPath.endsWith(QStringLiteral("tray.png")));
    EXPECT_EQ(t.icon.tip, QStringLiteral("Vimbo Zorli"));
    // With no people, both submenus and the separator that would follow them are absent.
    EXPECT_EQ(outline(t.icon.menu),
              (QStringList{"open=Open Vimbo Zorli", "zorli=Chat with Zorli", "zorli-toggle=Turn Zorli off", "-",
                           "work=Work mode (hide avatars and sounds)", "-", "quit=Quit Vimbo Zorli"}));

    // Work mode on, the assistant off, one friend whose name holds markup and an ampersand.
    t.work = true;
    t.zorli = false;
    // The label is expected to reach the icon unchanged, with nothing escaped or stripped.
    t.people = {{QStringLiteral("B1"), QStringLiteral("Tom & Jerry <b>")}};
    runTask(t.tray.refresh(), &t.time);
    // Turning the assistant off removes its chat entry as well as flipping the toggle's label, so
    // the entries after it move up by one.
    EXPECT_EQ(outline(t.icon.menu),
              (QStringList{"open=Open Vimbo Zorli", "zorli-toggle=Turn Zorli on", "-",
                           "Wave hello to…[wave:B1=Tom & Jerry <b>]", "Send a hug to…[hug:B1=Tom & Jerry <b>]", "-",
                           "work=Turn off Work mode", "-", "quit=Quit Vimbo Zorli"}));
}

TEST(SystemTray, OnlyTheFirstTwelveFriendsCountAndTheMenuIsBuiltOnChangeOnly)
{
    Tray t;
    // Thirteen is one more than the menu takes, so the last person shows where the cut falls.
    for (int i = 1; i <= 13; ++i)
        t.people.append({QStringLiteral("F%1").arg(i), QStringLiteral("Friend %1").arg(i)});
    ASSERT_TRUE(t.start());
    // Index 4 follows open, zorli, zorli-toggle and a separator; the hug submenu is at 5. The
    // reference points into the recorded menu, which the next setMenu replaces, so the check after
    // the rebuild looks the item up afresh.
    const TrayMenuItem &wave = t.icon.menu.at(4);
    ASSERT_EQ(wave.items.size(), 12);
    EXPECT_EQ(wave.items.first().key, QStringLiteral("wave:F1"));
    EXPECT_EQ(wave.items.last().label, QStringLiteral("Friend 12"));
    EXPECT_EQ(t.icon.menu.at(5).items.last().key, QStringLiteral("hug:F12"));
    EXPECT_EQ(t.icon.builds, 1);

    runTask(t.tray.refresh(), &t.time);
    // Index 12 is the thirteenth person, outside the menu, so neither this rename nor the plain
    // refresh before it may cause a build. Index 11 is the twelfth and last one listed, so
    // renaming that one must.
    t.people[12].second = QStringLiteral("Renamed 13");
    runTask(t.tray.refresh(), &t.time);
    EXPECT_EQ(t.icon.builds, 1);
    t.people[11].second = QStringLiteral("Renamed 12");
    runTask(t.tray.refresh(), &t.time);
    EXPECT_EQ(t.icon.builds, 2);
    EXPECT_EQ(t.icon.menu.at(4).items.last().label, QStringLiteral("Renamed 12"));
}

TEST(SystemTray, ChosenKeysRunTheirActions)
{
    Tray t;
    ASSERT_TRUE(t.start());
    // Person keys split at the first colon, so "wave:x:y" gives the kind "wave" and the id "x:y".
    // The last three keys, one with an empty kind, one unknown and one empty, must leave no trace
    // in the log.
    for (const char *key : {"open", "zorli", "zorli-toggle", "work", "quit", "hug:ABC", "wave:x:y", ":ABC", "nothing", ""})
        t.icon.listener(QString::fromUtf8(key));
    EXPECT_EQ(t.calls, (QStringList{"open", "zorli", "toggle", "work", "quit", "hug>ABC", "wave>x:y"}));

    // Without a person callback, no submenus and person keys do nothing.
    Tray quiet;
    quiet.people = {{QStringLiteral("B"), QStringLiteral("Bea")}};
    ASSERT_TRUE(quiet.start(false));
    // Seven is the plain menu: four actions from open to work, quit, and two separators, although
    // there is a person to list.
    EXPECT_EQ(quiet.icon.menu.size(), 7);
    quiet.icon.listener(QStringLiteral("hug:B"));
    EXPECT_TRUE(quiet.calls.isEmpty());
}

TEST(SystemTray, NoTrayAnswersFalse)
{
    Tray t;
    t.icon.broken = true;
    EXPECT_FALSE(t.start());
    VirtualTime time;
    // Built without an icon at all, the second way of having no tray; start must answer false
    // rather than throw.
    SystemTray none;
    EXPECT_FALSE(runTask(none.start({}), &time));
}

// No Linux panel tints a tray icon: the icon itself must stand out on dark and light panels alike.
TEST(SystemTray, TheIconStandsOutOnDarkAndLightPanelsAtBothSizes)
{
    // Weighted brightness from 0 to 255, in which green counts most and blue least.
    const auto luminance = [](QRgb c) { return 0.2126 * qRed(c) + 0.7152 * qGreen(c) + 0.0722 * qBlue(c); };
    for (const auto &[name, size] : {std::pair{"tray.png", 22}, std::pair{"tray@2x.png", 44}}) {
        const QImage image(findAsset(QString::fromLatin1(name)));
        ASSERT_FALSE(image.isNull()) << name;
        EXPECT_EQ(image.size(), QSize(size, size)) << name;
        EXPECT_TRUE(image.hasAlphaChannel());
        // A clear corner shows that the picture has a transparent surround and is not a filled
        // square.
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
        // No single tone can pass on all four. The 0x3c grey has luminance 60, so a pixel must
        // reach 160 to stand out, while on white it must be 155 or lower. The picture needs both
        // light and dark parts.
        for (const QColor panel : {QColor(0x20, 0x22, 0x28), QColor(0x3c, 0x3c, 0x3c), QColor(0xee, 0xee, 0xec),
                                   QColor(0xff, 0xff, 0xff)}) {
            QImage shown(image.size(), QImage::Format_RGB32);
            shown.fill(panel);
            // The temporary painter ends with this statement, so the drawing is finished before
            // the pixels are read.
            QPainter(&shown).drawImage(0, 0, image);
            // Counts pixels at least 100 away from the bare panel. The bar grows with the side:
            // more than 33 at size 22 and more than 66 at size 44.
            int standing = 0;
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                    standing += std::abs(luminance(shown.pixel(x, y)) - luminance(panel.rgb())) >= 100;
            // A whole outline's worth at least, not a few stray pixels.
            EXPECT_GT(standing, size * 3 / 2) << name << " on " << panel.name().toStdString();
        }
    }
}

} // namespace
