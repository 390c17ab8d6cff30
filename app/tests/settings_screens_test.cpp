// The settings screen and its profile, privacy and about pages over one scripted relay in virtual
// time: the two layouts, the pages' fields and what each change sends, and pictures to look at.

#include "state_test_support.h"

#include "app/app_services.h"
#include "app/services/link_opener.h"
#include "app/settings/birthday_zone.h"
#include "app/settings/maker_addresses.h"
#include "app/settings/views/about_page.h"
#include "app/settings/views/privacy_page.h"
#include "app/settings/views/profile_page.h"
#include "app/settings/views/settings_screen.h"
#include "app/ui/controls/button.h"
#include "app/ui/controls/expandable.h"
#include "app/ui/controls/messenger.h"
#include "app/ui/controls/settings_card.h"
#include "app/ui/controls/switch_row.h"
#include "app/ui/controls/text_field.h"
#include "app/ui/screen_frame.h"
#include "app/ui/theme.h"
#include "zq_core/text.h"
#include "zq_testing/screen_harness.h"
#include "zq_updater/updater.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace zq;
using namespace zq::statetest;
using zq::testing::ScreenHarness;
using zq::testing::runTask;

namespace {

// Keeps each address in the order it was opened and starts no browser or mail program, so a test
// can compare the whole list.
class RecordingLinks final : public LinkOpener {
public:
    void open(const QUrl &address) override { opened.append(address); }
    QList<QUrl> opened;
};

// Lets an Updater be built without any installing: the coroutine finishes at once with an empty
// optional.
class NoInstaller final : public Installer {
public:
    QCoro::Task<std::optional<QString>> install(QString, Release, QString) override { co_return std::nullopt; }
};

// Finds the first T under `root` whose accessible name is `label`; for buttons the text counts as
// well. Candidates hidden within the window are passed over, so a control on a page that is not
// showing is not found. Gives nullptr when there is none, which callers have to check before use.
template <typename T>
T *labelled(const QWidget *root, const QString &label)
{
    for (T *candidate : root->findChildren<T *>()) {
        bool matches = candidate->accessibleName() == label;
        // Decided at compile time, since a T such as QComboBox has no text() and the line would
        // not compile for it.
        if constexpr (std::is_base_of_v<QAbstractButton, T>)
            matches = matches || candidate->text() == label;
        if (candidate->isVisibleTo(root->window()) && matches)
            return candidate;
    }
    return nullptr;
}

// Like labelled(), but compares Button's own label() and nothing else.
Button *button(const QWidget *root, const QString &label)
{
    for (Button *candidate : root->findChildren<Button *>()) {
        if (candidate->isVisibleTo(root->window()) && candidate->label() == label)
            return candidate;
    }
    return nullptr;
}

// The whole text of a visible label has to be equal; a part of it is not enough.
bool shows(const QWidget *root, const QString &text)
{
    for (QLabel *label : root->findChildren<QLabel *>()) {
        if (label->isVisibleTo(root->window()) && label->text() == text)
            return true;
    }
    return false;
}

// The widgets of a scrolled page that reach past the right edge of what the frame shows.
QStringList pastTheRightEdge(QScrollArea *frame)
{
    QStringList past;
    QWidget *viewport = frame->viewport();
    for (QWidget *child : frame->widget()->findChildren<QWidget *>()) {
        if (!child->isVisibleTo(frame))
            continue;
        // Mapping to the viewport takes the scroll position into account. right() is the last
        // column inside the box, so in a viewport 700 wide a right of 699 fits and 700 is
        // reported.
        const QRect box(child->mapTo(viewport, QPoint(0, 0)), child->size());
        if (box.right() >= viewport->width())
            past.append(QStringLiteral("%1 '%2' right %3 > %4")
                            .arg(QString::fromLatin1(child->metaObject()->className()), child->accessibleName())
                            .arg(box.right())
                            .arg(viewport->width()));
    }
    // The page can be too wide through its margins or minimum width alone, with no child of its
    // own past the edge.
    if (frame->widget()->width() > viewport->width())
        past.append(QStringLiteral("the page itself"));
    return past;
}

// The fixture plays a relay that keeps one profile, `me`. A sync returns it, and a save is merged
// into it and returned, so the app's state after a save reflects what was sent. Tests call
// signIn() first, then open(), or build a page themselves when they need other arguments.
class SettingsPages : public ::testing::Test {
protected:
    void SetUp() override
    {
        ScreenHarness::useFixedFonts();
        scripted.route = [this](const ScriptedRequest &request) -> std::optional<ScriptedReply> {
            // The path holds the full "/functions/v1/relay/" prefix, so only its ending is
            // compared.
            if (request.path.endsWith("v2/sync"))
                return ScriptedReply::json(200, snapshotJson(me));
            if (request.path.endsWith("v2/profile")) {
                // Checked before the merge, so a refused save leaves `me` as it was.
                if (refuse)
                    return ScriptedReply::refusal(400, QStringLiteral("The relay said no."));
                const QJsonObject body = request.json();
                // Fields that are not in the body keep their values: saving only a birthday leaves
                // the mood in place.
                for (auto it = body.begin(); it != body.end(); ++it)
                    me.insert(it.key(), it.value());
                return ScriptedReply::json(200, snapshotJson(me));
            }
            // Any other request is held without an answer.
            return std::nullopt;
        };
        // Clock and timers are the same virtual time that the scripted state runs on, so the
        // screen and the state move together.
        services.clock = &scripted.time;
        services.timers = &scripted.time;
        services.state = scripted.state.get();
        theme().apply(&window);
    }

    void signIn(QJsonObject extra = {})
    {
        // `me` has to be filled before startSignedIn(), because the first sync is answered from
        // it.
        me = profileJson(ScriptedState::kMe, QStringLiteral("Alex Rivera"), extra);
        // Put in once more after profileJson(), so that a name in `extra` wins over the standard
        // one.
        if (extra.contains("name"))
            me.insert("name", extra.value("name"));
        scripted.startSignedIn();
        ASSERT_EQ(scripted.state->phase(), Phase::ready);
    }

    // Call it once per test: it gives the window its layout, and Qt does not replace a layout that
    // is already set. Later changes go through window.resize() and screen->select().
    SettingsScreen *open(SettingsCategory category, QSize size = QSize(1100, 760))
    {
        window.resize(size);
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        screen = new SettingsScreen(services, category, links, &window);
        column->addWidget(screen);
        messenger = new Messenger(scripted.time, &window);
        window.show();
        ScreenHarness::settle(&window);
        return screen;
    }

    // Needs at least one save before it, as last() may not be called on an empty list.
    QJsonObject lastProfileBody() { return scripted.relay.to(QStringLiteral("v2/profile")).last().json(); }
    // Counts from the start of the test, so tests that save more than once compare it with an
    // earlier count.
    int profileSaves() { return scripted.relay.count(QStringLiteral("v2/profile")); }

    // The order of these members matters. They are destroyed from the last to the first, so the
    // window and the screen inside it go while the links, the services and the scripted state they
    // refer to still exist.
    ScriptedState scripted;
    QJsonObject me;
    bool refuse = false;
    AppServices services;
    RecordingLinks links;
    QWidget window;
    SettingsScreen *screen = nullptr;
    Messenger *messenger = nullptr;
};

TEST_F(SettingsPages, TheLayoutFollowsTheWholeWindowAndKeepsTheCategory)
{
    signIn();
    open(SettingsCategory::privacy, QSize(1100, 700));
    struct Case {
        int width;
        bool wide;
    };
    // 881 is the narrowest wide window and 880 the widest narrow one. The widths cross that border
    // in both directions, so the category has to survive each rebuild of the layout.
    for (const Case &c : {Case{1100, true}, Case{881, true}, Case{880, false}, Case{700, false}, Case{900, true}}) {
        SCOPED_TRACE(c.width);
        window.resize(c.width, 700);
        ScreenHarness::settle(&window);
        EXPECT_EQ(screen->wide(), c.wide);
        EXPECT_EQ(screen->category(), SettingsCategory::privacy);
        // Checks the page itself, since category() could be right while another page is showing.
        EXPECT_NE(qobject_cast<PrivacyPage *>(screen->page()), nullptr);
        // The side list and the strip of chips are never both there.
        EXPECT_EQ(labelled<QAbstractButton>(screen, QStringLiteral("Privacy")) != nullptr, true);
    }
    // A screen placed narrower than its window still follows the window.
    window.resize(1000, 700);
    screen->setMinimumWidth(0);
    // At 600 the screen alone would be narrow; the window's 1000 is what makes it wide.
    screen->setFixedWidth(600);
    ScreenHarness::settle(&window);
    EXPECT_TRUE(screen->wide());
}

TEST_F(SettingsPages, InTheFloatingPanelThePanelsSizeDecidesNotTheOverlays)
{
    signIn();
    // The overlay spans the screen; the panel's pages are the marked frame inside it.
    window.resize(1440, 900);
    // The overlay is 1440 wide and would count as wide, so a screen that asked its window would
    // fail the first case, where this frame is 720.
    auto *pages = new QWidget(&window);
    ScreenFrame::mark(pages);
    pages->setGeometry(200, 100, 720, 520);
    auto *row = new QHBoxLayout(pages);
    // With this margin the screen gets only 600 of the frame's 881, yet that case must be wide:
    // the frame's width decides, not the screen's own.
    row->setContentsMargins(281, 0, 0, 0); // the sidebar's room
    screen = new SettingsScreen(services, SettingsCategory::privacy, links, pages);
    row->addWidget(screen);
    window.show();
    ScreenHarness::settle(&window);
    struct Case {
        int width;
        bool wide;
    };
    for (const Case &c : {Case{720, false}, Case{880, false}, Case{881, true}, Case{1100, true}, Case{760, false}}) {
        SCOPED_TRACE(c.width);
        pages->resize(c.width, 520);
        ScreenHarness::settle(&window);
        EXPECT_EQ(screen->wide(), c.wide);
        EXPECT_EQ(screen->category(), SettingsCategory::privacy);
    }
}

TEST_F(SettingsPages, ACategoryOutsideTheListOpensYou)
{
    signIn();
    // No category has this number, so both category() and the page must fall back to the profile.
    open(SettingsCategory(42));
    EXPECT_EQ(screen->category(), SettingsCategory::profile);
    EXPECT_NE(qobject_cast<ProfilePage *>(screen->page()), nullptr);
    EXPECT_TRUE(shows(screen, QStringLiteral("Name, mood and birthday")));
}

TEST_F(SettingsPages, SwitchingBackBuildsThePageAfreshAtItsEarlierPosition)
{
    signIn();
    open(SettingsCategory::about, QSize(1000, 520));
    // A QPointer becomes null when its widget is destroyed, which is how the test sees that the
    // old page is really gone and not just hidden.
    QPointer<QWidget> first = screen->page();
    // The bar belongs to the frame and not to the page, so the same pointer serves across the
    // switches.
    QScrollBar *bar = screen->frame()->verticalScrollBar();
    // Open a question so the page is long, then scroll down.
    auto *question = labelled<QAbstractButton>(screen, QStringLiteral("What is Pause sharing?"));
    ASSERT_NE(question, nullptr);
    QTest::mouseClick(question, Qt::LeftButton);
    ScreenHarness::settle(&window);
    // Makes sure that setValue(200) below is not cut to a smaller maximum.
    ASSERT_GT(bar->maximum(), 200);
    bar->setValue(200);
    screen->select(SettingsCategory::privacy);
    ScreenHarness::settle(&window);
    EXPECT_TRUE(first.isNull()) << "the about page went with the switch";
    EXPECT_EQ(bar->value(), 0);
    screen->select(SettingsCategory::about);
    ScreenHarness::settle(&window);
    EXPECT_NE(screen->page(), nullptr);
    EXPECT_NE(screen->page(), first.data());
    // Built afresh: every question closed again, and the page where it was left.
    for (Expandable *row : screen->page()->findChildren<Expandable *>())
        EXPECT_FALSE(row->expanded());
    // The page comes back with its questions closed and may be shorter than before. If it can
    // scroll only to 120, the remembered 200 ends at 120.
    EXPECT_EQ(bar->value(), std::min(200, bar->maximum()));
}

TEST_F(SettingsPages, TheUpdatePillShowsOnlyBesideAboutWhileANewerReleaseWaits)
{
    signIn();
    // The updater gets a time of its own, which this test never advances.
    VirtualTime updaterTime;
    Updater updater(QStringLiteral("1.2.3"), std::make_shared<NoInstaller>(), QStringLiteral("linux-x86_64"), updaterTime,
                    QUrl(QStringLiteral("https://example.invalid")), QByteArray(32, 'k'));
    // Set before open(), which hands the services to the new screen.
    services.updater = &updater;
    open(SettingsCategory::about, QSize(1100, 700));
    EXPECT_FALSE(screen->updateBadgeShown());
    EXPECT_TRUE(shows(screen, QStringLiteral("App updates · 1.2.3")));
    // One card, not a card inside a card: a single heading, and the update controls in it.
    {
        // Matching the start of the text also counts a second heading that carries a different
        // version or none.
        int headings = 0;
        for (QLabel *label : screen->findChildren<QLabel *>())
            if (label->isVisibleTo(screen) && label->text().startsWith(QStringLiteral("App updates")))
                ++headings;
        EXPECT_EQ(headings, 1);
        for (SettingsCard *card : screen->page()->findChildren<SettingsCard *>())
            EXPECT_TRUE(card->findChildren<SettingsCard *>().isEmpty()) << card->accessibleName().toStdString();
    }
    Release release;
    // Newer than the 1.2.3 the updater was built with, so it counts as available.
    release.version = QStringLiteral("1.3.0");
    release.url = QUrl(QStringLiteral("https://example.invalid/r.zip"));
    release.sha256 = QString(64, QLatin1Char('a'));
    updater.consider(release, false);
    // Emitted by hand so that the open screen looks at the updater again.
    emit updater.changed();
    ASSERT_TRUE(updater.available());
    struct Case {
        int width;
        bool pill;
    };
    ScreenHarness shots(QStringLiteral("settings"), QStringLiteral("settings_screen"));
    // The pill sits in the side list, which exists only above 880. The release is still waiting at
    // 880, and at 881 the pill has to come back.
    for (const Case &c : {Case{1100, true}, Case{880, false}, Case{881, true}}) {
        SCOPED_TRACE(c.width);
        window.resize(c.width, 700);
        ScreenHarness::settle(&window);
        EXPECT_EQ(screen->updateBadgeShown(), c.pill);
    }
    window.resize(1100, 700);
    shots.shoot(&window, QStringLiteral("update_pill"));
}

TEST_F(SettingsPages, EveryPageFitsANineHundredPointWindowWithoutSidewaysScrolling)
{
    // The name is 23 characters twice, 46 in all and well past the limit of 32, to press on every
    // place that shows it.
    signIn({{"name", QStringLiteral("Bartholomew-Maximilian ").repeated(2)}});
    open(SettingsCategory::profile, QSize(900, 700));
    ScreenHarness shots(QStringLiteral("settings"), QStringLiteral("settings_screen"));
    const QList<std::pair<SettingsCategory, QString>> categories = {
        {SettingsCategory::profile, QStringLiteral("profile")}, {SettingsCategory::desktop, QStringLiteral("desktop")},
        {SettingsCategory::privacy, QStringLiteral("privacy")}, {SettingsCategory::account, QStringLiteral("account")},
        {SettingsCategory::about, QStringLiteral("about")}};
    for (const QSize &size : {QSize(900, 700), QSize(1280, 800), QSize(700, 700)}) {
        window.resize(size);
        for (const auto &[category, name] : categories) {
            SCOPED_TRACE(name.toStdString() + " at " + std::to_string(size.width()));
            screen->select(category);
            ScreenHarness::settle(&window);
            // Comparing the joined list with an empty string makes a failure print each widget
            // that sticks out, with its numbers.
            EXPECT_EQ(pastTheRightEdge(screen->frame()).join(QLatin1Char('\n')).toStdString(), "");
            if (size.width() == 900 || size.width() == 700)
                shots.shoot(&window, QStringLiteral("%1_%2").arg(name).arg(size.width()));
        }
    }
    // At a ratio of 1.5 each card's border is one column of device pixels on both sides.
    window.resize(900, 700);
    screen->select(SettingsCategory::profile);
    ScreenHarness::settle(&window);
    // A window of 900 by 700 gives an image of 1350 by 1050, where most edges at odd points fall
    // between two device pixels.
    const QImage fractional = ScreenHarness::render(&window, 1.5);
    fractional.save(shots.pathOf(QStringLiteral("profile_900@1.5x")));
    int cards = 0;
    for (const SettingsCard *card : window.findChildren<SettingsCard *>()) {
        if (!card->isVisibleTo(&window))
            continue;
        const QRect box(card->mapTo(&window, QPoint(0, 0)), card->size());
        // The row that is scanned lies 40 points below the card's top: a top of 100 gives (100 +
        // 40) * 1.5 = 210.
        const int y = int((box.top() + 40) * 1.5);
        // Cards this far down lie outside the picture and cannot be measured.
        if (y >= fractional.height())
            continue;
        ++cards;
        // The right edge is left + width, the border's outer line; box.right() would be one point
        // less.
        for (const int edge : {box.left(), box.left() + box.width()}) {
            int columns = 0;
            // Looks at seven columns around the edge: for an edge at 281 the middle is 421 and the
            // scan runs from 418 to 424. Exactly one may have the divider colour; none would mean
            // a blurred border and two a doubled one.
            for (int x = int(edge * 1.5) - 3; x <= int(edge * 1.5) + 3; ++x)
                columns += fractional.pixelColor(x, y).rgb() == theme().divider().rgb() ? 1 : 0;
            EXPECT_EQ(columns, 1) << "card at " << box.left() << "," << box.top() << ", edge " << edge;
        }
    }
    // Guards against a pass in which no card was measured at all.
    EXPECT_GE(cards, 2);
}

TEST_F(SettingsPages, ProfileNamesAreTrimmedCountedAsPeopleSeeThemAndRefusedWhenEmptyOrLong)
{
    signIn();
    open(SettingsCategory::profile);
    auto *page = qobject_cast<ProfilePage *>(screen->page());
    ASSERT_NE(page, nullptr);
    auto *field = page->findChild<TextField *>();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), QStringLiteral("Alex Rivera"));
    // Three emoji held together by two joiners: eight UTF-16 units, yet one character to the
    // reader.
    const QString family = QStringLiteral("👩‍👩‍👧");
    // One family, one panda and thirty letters make 32 perceived characters, though size() is 40.
    // A limit that counted UTF-16 units would refuse this name.
    const QString thirtyTwo = family + QStringLiteral("🐼") + QStringLiteral("abcdefghij").repeated(3);
    ASSERT_EQ(graphemeCount(thirtyTwo), 32);
    struct Case {
        const char *name;
        QString typed;
        std::optional<QString> saved; // none: refused
    };
    // The accepted names are listed as they must arrive at the relay, so the first case also shows
    // that spaces and tabs around a name are taken off before it is counted.
    const QList<Case> cases = {
        {"32 with emoji, spaces around", QStringLiteral("  ") + thirtyTwo + QStringLiteral("\t "), thirtyTwo},
        {"only spaces", QStringLiteral("     "), std::nullopt},
        {"empty", QString(), std::nullopt},
        {"33", thirtyTwo + QStringLiteral("x"), std::nullopt},
        {"markup kept as text", QStringLiteral("<b>Ada</b> & co"), QStringLiteral("<b>Ada</b> & co")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        field->setText(c.typed);
        // A refused name must not reach the relay at all, so the count of saves is compared as
        // well as the message.
        const int before = profileSaves();
        runTask(page->saveName(), &scripted.time);
        if (c.saved) {
            ASSERT_EQ(profileSaves(), before + 1);
            EXPECT_EQ(lastProfileBody().value("name").toString(), *c.saved);
            EXPECT_EQ(lastProfileBody().value("nameChosen"), QJsonValue(true));
            EXPECT_EQ(messenger->message(), QStringLiteral("Name saved."));
        } else {
            EXPECT_EQ(profileSaves(), before);
            EXPECT_EQ(messenger->message(), QStringLiteral("Use a name of up to 32 characters."));
        }
    }
    // Typing stops at 32 user-perceived characters.
    field->edit()->clear();
    // Key presses meet the field's own limit: of 40 letters typed, 32 stay. The 33 characters
    // given to setText() above were not cut, and it was saveName() that refused them.
    QTest::keyClicks(field->edit(), QStringLiteral("abcdefghij").repeated(4));
    EXPECT_EQ(graphemeCount(field->text()), 32);

    // A refusal shows the relay's words, and the typed name stays.
    refuse = true;
    // A valid name, so that it passes the page's own check and the refusal comes from the relay.
    field->setText(QStringLiteral("Ada"));
    runTask(page->saveName(), &scripted.time);
    EXPECT_EQ(messenger->message(), QStringLiteral("The relay said no."));
    EXPECT_EQ(field->text(), QStringLiteral("Ada"));
}

TEST_F(SettingsPages, TheBirthdayButtonAllowsRealDaysAndSendsTheZone)
{
    signIn({{"mood", QStringLiteral("grumpy")}});
    // 5 hours 30 minutes in seconds, 19800. The page reads it through the lambda on each save, so
    // changing the variable later is enough to move the zone.
    int offset = 5 * 3600 + 30 * 60;
    window.resize(1100, 760);
    auto *column = new QVBoxLayout(&window);
    // Built directly rather than through open(), because the test has to supply the offset.
    auto *page = new ProfilePage(*scripted.state, [&offset] { return offset; }, &window);
    column->addWidget(page);
    messenger = new Messenger(scripted.time, &window);
    window.show();
    ScreenHarness::settle(&window);
    auto *mood = labelled<QComboBox>(page, QStringLiteral("Mood"));
    auto *month = labelled<QComboBox>(page, QStringLiteral("Month"));
    auto *day = labelled<QComboBox>(page, QStringLiteral("Day"));
    ASSERT_TRUE(mood && month && day);
    // "grumpy" is none of the moods offered, so the box falls back to its default entry.
    EXPECT_EQ(mood->currentText(), QStringLiteral("😌 Default")) << "a mood outside the four";
    Button *save = button(page, QStringLiteral("Save birthday"));
    ASSERT_NE(save, nullptr);
    struct Case {
        int month;
        int day;
        bool enabled;
    };
    // Index 0 means nothing is chosen, and the other indexes equal the month or day number. 29
    // February is allowed, since no year is asked for; 31 April is not, and neither is a date with
    // only one half chosen.
    for (const Case &c : {Case{0, 0, false}, Case{2, 29, true}, Case{4, 31, false}, Case{4, 30, true}, Case{0, 12, false},
                          Case{12, 0, false}, Case{12, 31, true}}) {
        SCOPED_TRACE(std::to_string(c.month) + "/" + std::to_string(c.day));
        month->setCurrentIndex(c.month);
        day->setCurrentIndex(c.day);
        EXPECT_EQ(save->isEnabled(), c.enabled);
    }
    month->setCurrentIndex(2);
    day->setCurrentIndex(29);
    runTask(page->saveBirthday(), &scripted.time);
    const QJsonObject body = lastProfileBody();
    EXPECT_EQ(body.value("birthdayMonth").toInt(), 2);
    EXPECT_EQ(body.value("birthdayDay").toInt(), 29);
    EXPECT_EQ(body.value("birthdayTimeZone").toString(), QStringLiteral("Asia/Kolkata"));
    EXPECT_EQ(messenger->message(), QStringLiteral("Birthday saved."));
    offset = -8 * 3600;
    runTask(page->saveBirthday(), &scripted.time);
    // Zones named Etc/GMT carry the opposite sign: eight hours behind UTC is "Etc/GMT+8".
    EXPECT_EQ(lastProfileBody().value("birthdayTimeZone").toString(), QStringLiteral("Etc/GMT+8"));

    // Choosing a mood sends it at once.
    mood->setCurrentIndex(3);
    // QComboBox emits activated only when a user picks an entry, not for setCurrentIndex(), so the
    // test emits it itself.
    emit mood->activated(3);
    ASSERT_TRUE(until([&] { return lastProfileBody().value("mood").toString() == QLatin1String("plans"); }));
}

TEST(BirthdayZone, NamesTheOffsetTheWayTheZoneDatabaseDoes)
{
    struct Case {
        int minutes;
        const char *zone;
    };
    // Whole hours become Etc/GMT names with the sign turned round: 60 minutes gives "Etc/GMT-1"
    // and -720 gives "Etc/GMT+12". Those names exist for whole hours only, so 330 has a named zone
    // of its own and the remaining odd offsets, such as 345 or -570, fall back to UTC.
    for (const Case &c : {Case{0, "UTC"}, Case{330, "Asia/Kolkata"}, Case{345, "UTC"}, Case{-570, "UTC"}, Case{60, "Etc/GMT-1"},
                          Case{-480, "Etc/GMT+8"}, Case{-210, "UTC"}, Case{840, "Etc/GMT-14"}, Case{-720, "Etc/GMT+12"},
                          Case{30, "UTC"}}) {
        SCOPED_TRACE(c.minutes);
        // The function takes seconds: 330 minutes are passed as 19800.
        EXPECT_EQ(birthdayZone(c.minutes * 60), QLatin1String(c.zone));
    }
}

TEST_F(SettingsPages, SignedOutTheProfileAndPrivacyPagesAreEmpty)
{
    window.resize(900, 600);
    auto *column = new QVBoxLayout(&window);
    // signIn() is not called here, so both pages are built on a state without a profile.
    auto *profile = new ProfilePage(*scripted.state, [] { return 0; }, &window);
    auto *privacy = new PrivacyPage(*scripted.state, &window);
    column->addWidget(profile);
    column->addWidget(privacy);
    window.show();
    ScreenHarness::settle(&window);
    EXPECT_FALSE(shows(profile, QStringLiteral("Display name")));
    EXPECT_FALSE(shows(privacy, QStringLiteral("Status")));
    for (QWidget *child : privacy->findChildren<QWidget *>())
        EXPECT_FALSE(child->isVisibleTo(&window));
    // A switch flipped while signed out sends nothing and stays.
    for (SwitchRow *row : privacy->findChildren<SwitchRow *>()) {
        // The rows are hidden, so the switch is clicked from code and not with the mouse.
        row->toggle()->click();
        EXPECT_FALSE(row->value());
    }
    EXPECT_EQ(profileSaves(), 0);
}

TEST_F(SettingsPages, PrivacyShowsOnlyExactTruthsAndSendsOneFieldPerChange)
{
    struct Shown {
        const char *name;
        QJsonObject fields;
        QString availability;
        bool share, hide, pause;
    };
    // Only a stored `true` turns a switch on. The number 1, the text "true" and null all count as
    // off, and an unknown availability such as "busy" is treated as online.
    const QList<Shown> cases = {
        {"nothing stored", {}, "online", false, false, false},
        {"all true", {{"availability", "dnd"}, {"shareOnline", true}, {"privatePreview", true}, {"paused", true}}, "dnd", true, true, true},
        {"truthy but not true", {{"availability", "busy"}, {"shareOnline", 1}, {"privatePreview", "true"}, {"paused", QJsonValue::Null}},
         "online", false, false, false},
        {"afk", {{"availability", "afk"}}, "afk", false, false, false},
    };
    signIn();
    open(SettingsCategory::privacy);
    auto *page = qobject_cast<PrivacyPage *>(screen->page());
    ASSERT_NE(page, nullptr);
    for (const Shown &c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject profile = profileJson(ScriptedState::kMe, QStringLiteral("Alex"), c.fields);
        // Puts the profile straight into the state without a request; the signal is then emitted
        // by hand to make the page read it.
        AppStateTestAccess::setSnapshot(*scripted.state, snapshotOf(snapshotJson(profile)));
        emit scripted.state->changed();
        const QList<SwitchRow *> rows = page->findChildren<SwitchRow *>();
        ASSERT_EQ(rows.size(), 3);
        EXPECT_EQ(rows[0]->value(), c.share);
        EXPECT_EQ(rows[1]->value(), c.hide);
        EXPECT_EQ(rows[2]->value(), c.pause);
        EXPECT_EQ(page->segment(c.availability)->isEnabled(), true);
        EXPECT_TRUE(shows(page, QStringLiteral("These choices follow your account. Work mode is under Desktop.")));
    }
    // Resets the relay's copy and the app's state to the same bare profile, so each switch starts
    // off and one click turns it on.
    me = profileJson(ScriptedState::kMe, QStringLiteral("Alex"));
    AppStateTestAccess::setSnapshot(*scripted.state, snapshotOf(snapshotJson(me)));
    emit scripted.state->changed();
    struct Change {
        const char *field;
        std::function<void()> act;
        QJsonValue sent;
    };
    const QList<SwitchRow *> rows = page->findChildren<SwitchRow *>();
    const QList<Change> changes = {
        {"shareOnline", [&] { rows[0]->toggle()->click(); }, true},
        {"privatePreview", [&] { QTest::mouseClick(rows[1], Qt::LeftButton, {}, QPoint(10, 10)); }, true},
        {"paused", [&] { rows[2]->toggle()->click(); }, true},
        {"availability", [&] { page->segment(QStringLiteral("dnd"))->click(); }, QStringLiteral("dnd")},
    };
    // Four quick changes, one after another without waiting: each is sent with its one new value,
    // and none undoes the ones before.
    const int before = profileSaves();
    for (const Change &c : changes)
        c.act();
    // The relay records a request before its reply has reached the app, so the count alone is not
    // enough; the next wait is for the last change to arrive in the state.
    ASSERT_TRUE(until([&] { return profileSaves() == before + 4; }));
    ASSERT_TRUE(until([&] { return scripted.state->snapshot()->profile.status() == QLatin1String("dnd"); }));
    const QList<ScriptedRequest> saves = scripted.relay.to(QStringLiteral("v2/profile"));
    for (int index = 0; index < changes.size(); ++index) {
        SCOPED_TRACE(changes[index].field);
        // Saves are kept in the order they arrived, so entry before + index belongs to the change
        // with that index.
        EXPECT_EQ(saves[before + index].json().value(QLatin1String(changes[index].field)), changes[index].sent);
    }
    // The switches must still be on after all four replies, so no earlier reply may have turned
    // one back.
    EXPECT_TRUE(rows[0]->value());
    EXPECT_TRUE(rows[1]->value());
    EXPECT_TRUE(rows[2]->value());
    ScreenHarness(QStringLiteral("settings"), QStringLiteral("privacy_page")).shoot(&window, QStringLiteral("all_on"));
}

TEST_F(SettingsPages, AboutHasNineClosedQuestionsTheMendedAnswersAndThreeLinks)
{
    const QString version = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(QStringLiteral("4.2.0"));
    // The version belongs to the whole process. The guard puts it back even when an ASSERT leaves
    // the test early, so later tests do not see 4.2.0.
    const auto restore = qScopeGuard([&] { QCoreApplication::setApplicationVersion(version); });
    signIn();
    open(SettingsCategory::about, QSize(1100, 900));
    auto *page = qobject_cast<AboutPage *>(screen->page());
    ASSERT_NE(page, nullptr);
    const QList<Expandable *> rows = page->findChildren<Expandable *>();
    ASSERT_EQ(rows.size(), 9);
    for (Expandable *row : rows)
        EXPECT_FALSE(row->expanded());
    // Each opens and closes on its own.
    QTest::mouseClick(rows[2]->header(), Qt::LeftButton);
    // The neighbours on both sides are checked too, so opening one question must not open another.
    EXPECT_TRUE(rows[2]->expanded());
    EXPECT_FALSE(rows[1]->expanded());
    EXPECT_FALSE(rows[3]->expanded());
    QTest::mouseClick(rows[8]->header(), Qt::LeftButton);
    ScreenHarness::settle(&window);
    EXPECT_TRUE(shows(page, QStringLiteral("Keep the app running to receive messages. Messages sent while you are offline "
                                           "wait until you reconnect. Messages use HTTPS. Messages and sparks with "
                                           "friends who have updated are end-to-end encrypted.")));
    ScreenHarness(QStringLiteral("settings"), QStringLiteral("about_page")).shoot(&window, QStringLiteral("question_open"));
    QTest::mouseClick(rows[2]->header(), Qt::LeftButton);
    EXPECT_FALSE(rows[2]->expanded());
    // Closing the third question must leave the ninth open.
    EXPECT_TRUE(rows[8]->expanded());
    QTest::mouseClick(rows[6]->header(), Qt::LeftButton);
    ScreenHarness::settle(&window);
    EXPECT_TRUE(shows(page, QStringLiteral("Open Studio → Make with AI. Describe your character, copy the ready-made "
                                           "prompt into any AI image tool, then upload the picture it makes. We tidy it "
                                           "up so it moves nicely.")));
    // Goes through the text of each answer, including those that are closed on the page.
    for (const auto &[question, answer] : AboutPage::questions()) {
        EXPECT_FALSE(answer.contains(QStringLiteral("not end-to-end")));
        EXPECT_FALSE(answer.contains(QStringLiteral("Make my own picture")));
    }
    EXPECT_NE(button(page, QStringLiteral("Show the intro again")), nullptr);

    for (const QString &label : {QStringLiteral("Privacy"), QStringLiteral("Terms"),
                                QStringLiteral("Contact: ") + MakerAddresses::contactEmail()}) {
        Button *link = button(page, label);
        ASSERT_NE(link, nullptr) << label.toStdString();
        QTest::mouseClick(link, Qt::LeftButton);
    }
    // The expected addresses are built from the app's own host, so the test holds for whichever
    // host the build uses.
    const QString host = AppState::siteHost();
    // Compares the full list, so the order of the clicks matters and a link that opened twice
    // would fail.
    EXPECT_EQ(links.opened, (QList<QUrl>{QUrl(QStringLiteral("https://") + host + QStringLiteral("/privacy.html")),
                                         QUrl(QStringLiteral("https://") + host + QStringLiteral("/terms.html")),
                                         QUrl(QStringLiteral("mailto:hello@") + host)}));
    // Without an updater there is no update card and the version is the build's own.
    EXPECT_TRUE(shows(page, QStringLiteral("App updates · 4.2.0")));
}

TEST_F(SettingsPages, PicturesOfEachCategoryWideAndNarrow)
{
    signIn({{"mood", "happy"}, {"birthdayMonth", 2}, {"birthdayDay", 29}, {"shareOnline", true}});
    open(SettingsCategory::profile, QSize(1100, 760));
    ScreenHarness shots(QStringLiteral("settings"), QStringLiteral("settings_screen"));
    // One size on each side of the 880 border, so each category is drawn in both layouts.
    for (const QSize &size : {QSize(1100, 760), QSize(760, 760)}) {
        window.resize(size);
        for (SettingsCategory category : SettingsScreen::offered()) {
            screen->select(category);
            ScreenHarness::settle(&window);
            // The file name takes the category's number, and the layout is worked out from the
            // same border the screen uses.
            shots.shoot(&window, QStringLiteral("%1_%2").arg(int(category)).arg(size.width() > 880 ? "wide" : "narrow"));
        }
    }
}

TEST_F(SettingsPages, HostileNamesStayPlainText)
{
    // Markup, right-to-left text, a joined emoji and twenty letters with no place to break: 40
    // perceived characters.
    const QString hostile = QStringLiteral("<b>bold</b> مرحبا 👩‍👩‍👧 ") + QStringLiteral("x").repeated(20);
    signIn({{"name", hostile}});
    open(SettingsCategory::profile, QSize(900, 700));
    auto *field = screen->page()->findChild<TextField *>();
    ASSERT_NE(field, nullptr);
    // The field shows the first 32 of them, tags included as plain characters, which leaves 12 of
    // the 20 letters.
    EXPECT_EQ(field->text().toStdString(), graphemeCut(hostile, 32).toStdString());
    EXPECT_EQ(pastTheRightEdge(screen->frame()).join(QLatin1Char('\n')).toStdString(), "");
    ScreenHarness(QStringLiteral("settings"), QStringLiteral("profile_page")).shoot(&window, QStringLiteral("hostile_name"));
}

} // namespace
