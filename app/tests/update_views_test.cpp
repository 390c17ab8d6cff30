/*
 * Drives the update prompt and the update card through a real `Updater` and checks what they show
 * in each of its states. The fixture gives the updater a scripted server, virtual time and an
 * installer with a preset answer, so a test decides when a download hangs, fails or succeeds. A
 * release is put into the updater directly, the `changed` signal tells the views, and the tests
 * then look up labels and buttons by their exact text. Clicks go the other way, from the views
 * back into the updater. Layout has to settle before geometry or visibility is read, and pictures
 * are taken of the main states along the way.
 */
#include "app/settings/views/update_prompt.h"
#include "app/settings/views/update_settings_card.h"
#include "app/ui/controls/button.h"
#include "app/ui/controls/rounded_panel.h"
#include "app/ui/theme.h"
#include "zq_core/virtual_time.h"
#include "zq_testing/run_task.h"
#include "zq_testing/scripted_server.h"
#include "zq_testing/screen_harness.h"
#include "zq_updater/update_folder.h"
#include "zq_updater/updater.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace zq {
namespace {

using namespace zq::testing;

// Stands in for the step after the download: it ignores its arguments and returns `answer` as it
// is when the call is made. A test therefore sets `answer` before it starts the install.
class AnsweringInstaller final : public Installer {
public:
    std::optional<QString> answer;
    QCoro::Task<std::optional<QString>> install(QString, Release, QString) override
    {
        co_return std::optional<QString>(answer);
    }
};

// A plain window standing for the app beneath the prompt.
class AppBackdrop : public QWidget {
protected:
    // Paints a headline under the prompt, so that the pictures show how the prompt covers what
    // lies beneath.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), theme().window());
        painter.setPen(theme().ink());
        painter.setFont(theme().font(TextStyle::headline));
        painter.drawText(rect().adjusted(32, 32, 0, 0), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Chats"));
    }
};

// First button with exactly this label, or null. `isVisibleTo(root)` asks whether it would show if
// `root` did, so a button hidden inside the view is passed over even when the view itself is not
// on screen. Tests use the null to check that a button is not offered.
Button *button(QWidget *root, const QString &label)
{
    for (Button *candidate : root->findChildren<Button *>()) {
        if (candidate->label() == label && candidate->isVisibleTo(root))
            return candidate;
    }
    return nullptr;
}

// The same search for labels, on the raw text before any formatting. An empty string finds a
// visible label without text, which is how a leftover empty line is detected.
QLabel *label(QWidget *root, const QString &text)
{
    for (QLabel *candidate : root->findChildren<QLabel *>()) {
        if (candidate->text() == text && candidate->isVisibleTo(root))
            return candidate;
    }
    return nullptr;
}

// Markup, an entity, a link, right-to-left text, an emoji and a line break in one string. Read as
// rich text it would look different and hold a working link, so the views have to show it as plain
// text.
const QString hostileNotes = QStringLiteral("<b>Bolder</b> hugs &amp; <a href=\"https://example.com\">a link</a>\n"
                                            "مرحبا 🤗 and a long line that has to wrap inside the card nicely.");

class UpdateViews : public ::testing::Test {
protected:
    // The fonts are fixed before any widget is made, so that text measures the same in every test.
    // The updater runs as version 1.2.3 and gets a key that is not empty; with an empty one it
    // would not look for updates at all.
    UpdateViews()
    {
        ScreenHarness::useFixedFonts();
        installer = std::make_shared<AnsweringInstaller>();
        updater = std::make_unique<Updater>(QStringLiteral("1.2.3"), installer, QStringLiteral("linux-x86_64"), time,
                                            QUrl(server.baseUrl()), QByteArray(32, 'k'));
        // Downloads are written to the test's temporary folder, which is deleted along with the
        // fixture.
        updater->saveDownload = [this](const QByteArray &bytes) { return UpdateFolder::saveDownload(bytes, temp.path()); };
        window.resize(900, 640);
        theme().apply(&window);
    }
    // A release found by the start-up check, with its archive on the scripted site.
    void offer(const QString &notes, const QByteArray &archive = "zip")
    {
        Release release;
        release.version = QStringLiteral("1.2.4");
        release.url = QUrl(server.baseUrl() + QStringLiteral("/r.zip"));
        release.sha256 = Updater::sha256Hex(archive);
        release.notes = notes;
        updater->consider(release, true);
        emit updater->changed();
    }
    void settleWindow() { ScreenHarness::settle(&window); }

    // The order matters. `time` comes before the server and the updater that are given it, and
    // `window` is last, so it is destroyed first and takes its prompt along while the updater
    // still exists.
    VirtualTime time;
    ScriptedServer server{&time};
    QTemporaryDir temp;
    std::shared_ptr<AnsweringInstaller> installer;
    std::unique_ptr<Updater> updater;
    AppBackdrop window;
};

// Walks one prompt through its whole life: nothing to offer, a release, installing, a failed
// download, a manual finish, closed. Each stage starts from the one before, so the order of the
// blocks cannot be changed.
TEST_F(UpdateViews, ThePromptFollowsTheUpdater)
{
    auto *prompt = new UpdatePrompt(*updater, nullptr, &window);
    window.show();
    settleWindow();
    EXPECT_FALSE(prompt->isVisible()) << "nothing to offer";

    offer(hostileNotes);
    settleWindow();
    ASSERT_TRUE(prompt->isVisible());
    EXPECT_EQ(prompt->geometry(), window.rect());
    ASSERT_TRUE(label(prompt, hostileNotes)) << "notes are shown as they are";
    EXPECT_EQ(label(prompt, hostileNotes)->textFormat(), Qt::PlainText);
    EXPECT_TRUE(label(prompt, QStringLiteral("Vimbo Zorli 1.2.4 · you have 1.2.3")));
    ScreenHarness shots(QStringLiteral("settings"), QStringLiteral("update_prompt"));
    shots.shoot(&window, QStringLiteral("notes"));

    // Installing: the download is held, so the progress stays up.
    server.queue(ScriptedReply::silent());
    updater->install();
    // Waits for the request to reach the server; before that there is nothing held to answer
    // further down.
    pumpUntil([&] { return !server.requests().isEmpty(); });
    settleWindow();
    EXPECT_TRUE(label(prompt, QStringLiteral("Downloading and checking the update…")));
    EXPECT_FALSE(button(prompt, QStringLiteral("Update now"))->isEnabled());
    EXPECT_FALSE(button(prompt, QStringLiteral("Later"))->isEnabled());
    shots.shoot(&window, QStringLiteral("installing"));
    // Ends the held download with a 404, which the updater turns into the failure text below.
    server.answer(server.held().first(), ScriptedReply::empty(404));
    testing::settle(time, [&] { return !updater->busy(); });
    settleWindow();

    // Failed: the failure in red, with Close and Try again.
    const QString failure = QStringLiteral("Update not installed. The official download was not available.");
    ASSERT_TRUE(label(prompt, failure));
    EXPECT_EQ(label(prompt, failure)->palette().color(QPalette::WindowText), theme().danger());
    EXPECT_TRUE(button(prompt, QStringLiteral("Try again")));
    EXPECT_FALSE(button(prompt, QStringLiteral("Update now")));
    shots.shoot(&window, QStringLiteral("failed"));

    // Manual: the message in the ink colour, Close only.
    const QString manual = QStringLiteral("Update verified. Move the new app in place of your copy, then reopen it.");
    installer->answer = manual;
    // Sends the bytes "zip", the default archive that `offer()` took its checksum from, so this
    // download is accepted and the installer gets its turn.
    server.route = [](const ScriptedRequest &) -> std::optional<ScriptedReply> { return ScriptedReply{200, {}, "zip"}; };
    QTest::mouseClick(button(prompt, QStringLiteral("Try again")), Qt::LeftButton);
    // Waits for the text as well as for the end of the work: the old failure is still set when the
    // button is clicked, and "not busy" alone could be true too early.
    testing::settle(time, [&] { return !updater->busy() && updater->error() == manual; });
    settleWindow();
    ASSERT_TRUE(label(prompt, manual));
    // The same label carries failures and instructions, and only the colour tells them apart:
    // danger for the one, ink for the other.
    EXPECT_EQ(label(prompt, manual)->palette().color(QPalette::WindowText), theme().ink());
    EXPECT_FALSE(button(prompt, QStringLiteral("Try again")));
    shots.shoot(&window, QStringLiteral("manual"));

    QTest::mouseClick(button(prompt, QStringLiteral("Close")), Qt::LeftButton);
    EXPECT_FALSE(prompt->isVisible());
    // Closing puts away the prompt, not the release.
    EXPECT_TRUE(updater->available()) << "the card still offers it";
}

// Resized while hidden, the prompt still fills the window and centres its card once it shows; while
// hidden its card is not laid out (the emoji of its title is not measured at the program's start).
TEST_F(UpdateViews, AHiddenPromptWaitsAndFitsTheWindowWhenItShows)
{
    auto *prompt = new UpdatePrompt(*updater, nullptr, &window);
    window.show();
    settleWindow();
    window.resize(700, 560);
    settleWindow();
    // `QWIDGETSIZE_MAX` is Qt's default, so finding it untouched shows that the prompt has not yet
    // sized its card.
    EXPECT_EQ(prompt->findChild<RoundedPanel *>()->maximumHeight(), QWIDGETSIZE_MAX) << "not laid out while hidden";

    offer(QStringLiteral("Softer hugs."));
    settleWindow();
    ASSERT_TRUE(prompt->isVisible());
    EXPECT_EQ(prompt->geometry(), window.rect());
    const QRect card = prompt->findChild<RoundedPanel *>()->geometry();
    EXPECT_GT(card.height(), 100);
    // The prompt fills the window, so the card's coordinates inside it are also the window's. One
    // pixel is allowed because `QRect::center()` rounds to whole numbers.
    EXPECT_NEAR(card.center().x(), window.width() / 2, 1);
    EXPECT_NEAR(card.center().y(), window.height() / 2, 1);
    window.resize(900, 640);
    settleWindow();
    EXPECT_EQ(prompt->geometry(), window.rect()) << "shown, it follows the window";
}

// The release arrives first and is then held back by `setAllowed(false)`. Allowing the prompt
// again must bring it up without a new offer, so the prompt has to remember what it was waiting to
// show.
TEST_F(UpdateViews, EmptyNotesShowNoLineAndTheRootDecidesWhenItMayShow)
{
    auto *prompt = new UpdatePrompt(*updater, nullptr, &window);
    window.show();
    offer(QString());
    prompt->setAllowed(false);
    settleWindow();
    EXPECT_FALSE(prompt->isVisible()) << "a spark plays";
    prompt->setAllowed(true);
    settleWindow();
    ASSERT_TRUE(prompt->isVisible());
    EXPECT_FALSE(label(prompt, QString())) << "no empty notes line";
    QTest::mouseClick(button(prompt, QStringLiteral("Later")), Qt::LeftButton);
    EXPECT_FALSE(prompt->isVisible());
    // "Later" also reaches the updater: its own wish to prompt is cleared, not just the widget
    // hidden.
    EXPECT_FALSE(updater->prompt());
}

// With an area set, the prompt keeps to that rectangle and no longer fills the window. The panel
// spans x 520 to 879 and y 180 to 619 of the 900 by 640 window.
TEST_F(UpdateViews, InFloatingModeItLiesOverThePanel)
{
    auto *prompt = new UpdatePrompt(*updater, nullptr, &window);
    const QRect panel(520, 180, 360, 440);
    prompt->setArea(panel);
    window.show();
    offer(QStringLiteral("Softer hugs."));
    settleWindow();
    EXPECT_EQ(prompt->geometry(), panel);
    Button *later = button(prompt, QStringLiteral("Later"));
    ASSERT_TRUE(later);
    // A button's position is relative to its parent, so it is mapped to the window before it is
    // compared with the panel.
    const QRect inWindow(later->mapTo(&window, QPoint(0, 0)), later->size());
    EXPECT_TRUE(panel.contains(inWindow)) << "every button within the panel, where clicks are taken";
    ScreenHarness shots(QStringLiteral("settings"), QStringLiteral("update_prompt"));
    shots.shoot(&window, QStringLiteral("floating_panel"));
    QTest::mouseClick(later, Qt::LeftButton);
    EXPECT_FALSE(updater->prompt());
}

// The card shows the same updater on a page of its own, from the first look through "up to date"
// and a release to a download that fails.
TEST_F(UpdateViews, TheCardMirrorsTheUpdater)
{
    QWidget page;
    page.resize(460, 320);
    theme().apply(&page);
    auto *column = new QVBoxLayout(&page);
    column->setContentsMargins(20, 24, 20, 24);
    auto *card = new UpdateSettingsCard(*updater, &page);
    column->addWidget(card);
    column->addStretch(1);
    page.show();
    ScreenHarness shots(QStringLiteral("settings"), QStringLiteral("update_card"));
    EXPECT_TRUE(button(card, QStringLiteral("Check for updates")));
    EXPECT_FALSE(button(card, QStringLiteral("Update to 1.2.4")));

    Release same;
    // The running version itself, so there is nothing newer and the card says so.
    same.version = QStringLiteral("1.2.3");
    updater->consider(same, false);
    emit updater->changed();
    ScreenHarness::settle(&page);
    EXPECT_TRUE(label(card, QStringLiteral("You’re up to date (1.2.3).")));
    shots.shoot(&page, QStringLiteral("up_to_date"));

    offer(hostileNotes);
    ScreenHarness::settle(&page);
    ASSERT_TRUE(button(card, QStringLiteral("Update to 1.2.4")));
    EXPECT_EQ(label(card, hostileNotes)->textFormat(), Qt::PlainText);
    shots.shoot(&page, QStringLiteral("release"));

    server.queue(ScriptedReply::silent());
    updater->install();
    pumpUntil([&] { return !server.requests().isEmpty(); });
    ScreenHarness::settle(&page);
    // While the download is held, both buttons are off, and the check button reads "Please wait…"
    // in place of its usual label.
    EXPECT_FALSE(button(card, QStringLiteral("Update to 1.2.4"))->isEnabled());
    Button *wait = button(card, QStringLiteral("Please wait…"));
    ASSERT_TRUE(wait);
    EXPECT_FALSE(wait->isEnabled());
    shots.shoot(&page, QStringLiteral("busy"));
    server.answer(server.held().first(), ScriptedReply::empty(404));
    testing::settle(time, [&] { return !updater->busy(); });
    // The failed download gives the check button its label and its enabled state back, so the user
    // is not left with a dead card.
    EXPECT_TRUE(button(card, QStringLiteral("Check for updates"))->isEnabled());
}

// An updater with an empty key, built here beside the fixture's own. It is declared before the
// page, so the card on the page is destroyed first.
TEST_F(UpdateViews, ABuildWithoutAKeySaysItDoesNotLookAndOffersNoCheck)
{
    Updater keyless(QStringLiteral("1.2.3"), installer, QStringLiteral("linux-x86_64"), time, QUrl(server.baseUrl()), {});
    QWidget page;
    page.resize(460, 220);
    theme().apply(&page);
    auto *column = new QVBoxLayout(&page);
    column->setContentsMargins(20, 24, 20, 24);
    auto *card = new UpdateSettingsCard(keyless, &page);
    column->addWidget(card);
    column->addStretch(1);
    page.show();
    ScreenHarness::settle(&page);
    EXPECT_TRUE(label(card, QStringLiteral("This build does not look for updates.")));
    EXPECT_FALSE(button(card, QStringLiteral("Check for updates")));
    ScreenHarness(QStringLiteral("settings"), QStringLiteral("update_card")).shoot(&page, QStringLiteral("without_key"));
    // The card has no button for this, so the check is called directly: even then the text stays
    // and no request reaches the server.
    runTask(keyless.check(false), &time);
    EXPECT_TRUE(label(card, QStringLiteral("This build does not look for updates.")));
    EXPECT_TRUE(server.requests().isEmpty());
}

} // namespace
} // namespace zq
