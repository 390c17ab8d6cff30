// Exporting the browser extension, its set-up view and dialog, and the screen-share picker with
// its help, against the real bridge and a room of fake parts on the local backend.

#include "zq_testing/free_port.h"
#include "app/tests/couch_views_support.h"
#include "app/ui/controls/button.h"
#include "app/ui/controls/messenger.h"
#include "app/ui/controls/sheet.h"
#include "app/watch/extension_folder.h"
#include "app/watch/views/extension_setup.h"
#include "app/watch/views/extension_setup_dialog.h"
#include "app/watch/views/screen_picker.h"
#include "zq_api/failure.h"
#include "zq_testing/backend_fixture.h"
#include "zq_testing/screen_harness.h"
#include "zq_testing/test_paths.h"
#include "zq_watch/browser_bridge.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QWebSocket>

#include <gtest/gtest.h>

using namespace zq;
using zq::testing::BackendFixture;
using zq::testing::CouchApp;
using zq::testing::LocalBackendOptions;
using zq::testing::pumpUntil;
using zq::testing::runTask;
using zq::testing::ScreenHarness;
using zq::testing::TestUser;

namespace {

// Checks how the browser extension is saved to disk, how the set-up view follows the bridge's
// connection, and how a screen is picked and shared. Saving is tried directly in a temporary
// folder first, then through the view's save action. Dialog tests share one pattern: start the
// task and keep it, pump until its sheet is up, click in the sheet, then run the task to its end.
// The fixtures own bridge, room and window, and tear them down from the widgets inwards. This id
// is both what the bridges accept and what the test's socket claims as its origin.
const QString extensionId = QStringLiteral("abcdefghijklmnopabcdefghijklmnop");

using zq::testing::freePort;

void picture(QWidget *widget, const QString &name)
{
    zq::testing::couchPicture(widget, name);
}

// A file that cannot be opened reads as empty, just like an empty file, so a test that something
// was not written needs an existence check instead.
QByteArray read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes missing parent folders first and replaces what the file held. A failed assertion leaves
// only this helper, not the test that called it. The bytes reach the disk when `file` closes at
// the end of the scope.
void write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Finds the sheet that is still waiting for an answer, or null. A finished sheet can remain a
// child of the window for a while, so it is passed over; otherwise a second dialog could be
// mistaken for the first.
Sheet *openSheet(QWidget *window)
{
    for (Sheet *sheet : window->findChildren<Sheet *>()) {
        if (sheet->isVisible() && !sheet->finished())
            return sheet;
    }
    return nullptr;
}

// Visibility is judged relative to `root`, so a button counts even when the window itself is not
// on screen. Returns null when nothing matches, and some callers click the result directly.
Button *buttonIn(QWidget *root, const QString &label)
{
    for (Button *button : root->findChildren<Button *>()) {
        if (button->label() == label && button->isVisibleTo(root))
            return button;
    }
    return nullptr;
}

// Hidden labels are included, so a match shows that the text exists, not that it can be seen.
QStringList textsIn(QWidget *root)
{
    QStringList texts;
    for (QLabel *label : root->findChildren<QLabel *>())
        texts << label->text();
    return texts;
}

// A shipped extension with a sub-folder, and a home with or without a Downloads folder.
struct Places {
    // Writes only the shipped folder. Downloads and Documents do not exist yet, so an export has
    // to make them.
    Places()
    {
        write(root.filePath("shipped/manifest.json"), "{\"name\": \"Vimbo Zorli\"}");
        write(root.filePath("shipped/background.js"), "// keeps the players in step");
        // 4 + 100 = 104 bytes, the size the export test looks for. The first byte is outside
        // ASCII, so the file is not plain text.
        write(root.filePath("shipped/icons/icon128.png"), QByteArray("\x89PNG", 4) + QByteArray(100, 'x'));
    }
    // An empty downloads path stands for a home without a Downloads folder and sends the export to
    // Documents.
    ExtensionFolder folder(bool downloads) const
    {
        return ExtensionFolder{root.filePath("shipped"), downloads ? root.filePath("Downloads") : QString(), root.filePath("Documents")};
    }
    // Removed with everything in it when Places goes out of scope, so each test starts from an
    // empty home.
    QTemporaryDir root;
};

TEST(ExtensionFolderExport, GoesToDownloadsElseDocumentsAndSavingAgainRewritesEveryFile)
{
    Places places;
    const QString saved = runTask(saveExtensionFolder(places.folder(true)));
    EXPECT_EQ(saved, places.root.filePath("Downloads/Vimbo Zorli Extension"));
    EXPECT_EQ(read(saved + "/manifest.json"), QByteArray("{\"name\": \"Vimbo Zorli\"}"));
    // The icon lies in a sub-folder, so its full size shows that the copy goes below the top
    // level.
    EXPECT_EQ(read(saved + "/icons/icon128.png").size(), 104);

    const QString documents = runTask(saveExtensionFolder(places.folder(false)));
    EXPECT_EQ(documents, places.root.filePath("Documents/Vimbo Zorli Extension"));
    EXPECT_EQ(read(documents + "/background.js"), QByteArray("// keeps the players in step"));

    // Saving again puts back every shipped file as shipped and leaves the user's own files alone.
    write(saved + "/manifest.json", "changed");
    // Cut to one byte; the second export must bring it back to 104.
    write(saved + "/icons/icon128.png", "x");
    // Not among the shipped files, so an export that emptied the folder first would lose it.
    write(saved + "/notes.txt", "mine");
    EXPECT_EQ(runTask(saveExtensionFolder(places.folder(true))), saved);
    EXPECT_EQ(read(saved + "/manifest.json"), QByteArray("{\"name\": \"Vimbo Zorli\"}"));
    EXPECT_EQ(read(saved + "/icons/icon128.png").size(), 104);
    EXPECT_EQ(read(saved + "/notes.txt"), QByteArray("mine"));
}

TEST(ExtensionFolderExport, FailuresSayWhyAndLeaveNothingHalfWritten)
{
    Places places;
    // A file where the folder should be.
    write(places.root.filePath("Downloads/Vimbo Zorli Extension"), "in the way");
    // Caught by hand instead of with EXPECT_THROW, because the start of the message is checked
    // too. FAIL covers the case where nothing is thrown.
    try {
        runTask(saveExtensionFolder(places.folder(true)));
        FAIL() << "saved over a file";
    } catch (const ZqFailure &failure) {
        EXPECT_TRUE(failure.message().startsWith(QStringLiteral("Could not make the folder"))) << failure.message().toStdString();
    }
    // The file in the way must keep its content; a failed export may not replace it.
    EXPECT_EQ(read(places.root.filePath("Downloads/Vimbo Zorli Extension")), QByteArray("in the way"));

    // Nothing shipped: nothing is written at all.
    ExtensionFolder missing = places.folder(false);
    // Only the source is wrong here; the target in Documents could be made. That it is absent
    // afterwards shows the source is checked before any folder is created.
    missing.source = places.root.filePath("nowhere");
    EXPECT_THROW(runTask(saveExtensionFolder(missing)), ZqFailure);
    EXPECT_FALSE(QFileInfo::exists(places.root.filePath("Documents/Vimbo Zorli Extension")));

    // The shipped assets of this build are found and hold the manifest.
    const ExtensionFolder system = ExtensionFolder::system();
    EXPECT_TRUE(QFileInfo::exists(system.source + "/manifest.json")) << system.source.toStdString();
}

// A started bridge and a window that owns the views and the messenger. The bridge and the
// messenger share one virtual clock, so messages expire only when a test moves it.
class SetupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ScreenHarness::useFixedFonts();
        // One free port and one accepted extension id: a connection has to come to this port and
        // carry this id.
        bridge = std::make_unique<BrowserBridge>(time, time, QList<quint16>{freePort()}, QStringList{extensionId});
        ASSERT_TRUE(runTask(bridge->start()));
        window = std::make_unique<QWidget>();
        window->resize(560, 900);
        messenger = new Messenger(time, window.get());
    }
    void TearDown() override
    {
        // The views in the window hold a reference to the bridge, so they go before it is stopped
        // and destroyed.
        window.reset();
        runTask(bridge->stop());
        bridge.reset();
    }

    // Adds a further view to the same window each time it is called; earlier ones stay alive
    // beneath it. The window owns them all, so callers keep plain pointers.
    ExtensionSetup *setup(ExtensionSetup::Actions actions)
    {
        auto *view = new ExtensionSetup(*bridge, time, false, std::move(actions), window.get());
        view->setGeometry(20, 20, 480, 860);
        messenger->setGeometry(window->rect());
        // A new child is stacked above its older siblings, so the messenger has to be raised over
        // the view again.
        messenger->raise();
        ScreenHarness::settle(window.get());
        return view;
    }

    // Declared before the bridge and the window, which use it, so it outlives them.
    VirtualTime time;
    std::unique_ptr<BrowserBridge> bridge;
    std::unique_ptr<QWidget> window;
    Messenger *messenger = nullptr;
};

TEST_F(SetupTest, SavingShowsWhereAndSaveAgainRewrites)
{
    Places places;
    QList<QUrl> opened;
    ExtensionSetup::Actions actions;
    // Saves to Documents on purpose: before saving, the step still speaks of Downloads, and
    // afterwards it must name the folder really used.
    actions.save = [&] { return saveExtensionFolder(places.folder(false)); };
    actions.open = [&](const QUrl &url) {
        opened.append(url);
        return true;
    };
    ExtensionSetup *view = setup(actions);
    EXPECT_EQ(view->stepSubtitle(1), QStringLiteral("It goes in your Downloads, in a folder called “Vimbo Zorli Extension”."));
    EXPECT_EQ(view->saveButton()->label(), QStringLiteral("Save it"));
    view->saveButton()->click();
    // The click only starts the save; the path appears once the task has finished.
    ASSERT_TRUE(pumpUntil([&] { return view->savedPath().has_value(); }, 2000));
    const QString folder = places.root.filePath("Documents/Vimbo Zorli Extension");
    EXPECT_EQ(view->stepSubtitle(1), QStringLiteral("Saved in ") + folder);
    EXPECT_EQ(view->saveButton()->label(), QStringLiteral("Save again"));
    EXPECT_TRUE(view->saveButton()->isEnabled());
    // A successful save opens the folder by itself, once.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first(), QUrl::fromLocalFile(folder));

    write(folder + "/manifest.json", "changed");
    view->saveButton()->click();
    // savedPath() already has a value from the first save, so it cannot tell when the second is
    // done; the second opening can.
    ASSERT_TRUE(pumpUntil([&] { return opened.size() == 2; }, 2000));
    EXPECT_EQ(read(folder + "/manifest.json"), QByteArray("{\"name\": \"Vimbo Zorli\"}"));

    // A failed export: the Downloads sentence and "Save it" again, and the reason in a message.
    actions.save = []() -> QCoro::Task<QString> { throw ZqFailure(QStringLiteral("Could not save it here.")); co_return QString(); };
    // Actions are passed by value, so the first view keeps its working save and only this new one
    // fails. It starts with no saved path of its own.
    ExtensionSetup *failing = setup(actions);
    failing->saveButton()->click();
    // The wait's result is not checked; the expectations below show whether the failure was
    // handled.
    pumpUntil([&] { return !failing->saving(); }, 1000);
    EXPECT_FALSE(failing->savedPath().has_value());
    EXPECT_EQ(failing->saveButton()->label(), QStringLiteral("Save it"));
    EXPECT_EQ(messenger->message(), QStringLiteral("Could not save it here."));
}

TEST_F(SetupTest, EdgeChangesTheStepsAndCopyCopiesItsAddress)
{
    QStringList copied;
    QList<QUrl> opened;
    ExtensionSetup::Actions actions;
    // Save is not pressed in this test, so the empty folder description is never used.
    actions.save = [] { return saveExtensionFolder(ExtensionFolder{}); };
    actions.open = [&](const QUrl &url) {
        opened.append(url);
        return true;
    };
    actions.copy = [&](const QString &text) { copied.append(text); };
    ExtensionSetup *view = setup(actions);
    EXPECT_EQ(view->stepTitle(2), QStringLiteral("Open chrome://extensions in your browser"));
    EXPECT_EQ(view->stepSubtitle(3), QStringLiteral("It is the switch at the top right."));
    picture(window.get(), QStringLiteral("setup_chrome"));

    // The browser choices are found by accessible name. If none were called "Edge", nothing would
    // be clicked and the assertion on edge() would stop the test.
    for (QAbstractButton *choice : view->findChildren<QAbstractButton *>()) {
        if (choice->accessibleName() == QStringLiteral("Edge"))
            choice->click();
    }
    ASSERT_TRUE(view->edge());
    EXPECT_EQ(view->stepTitle(2), QStringLiteral("Open edge://extensions in your browser"));
    EXPECT_EQ(view->stepSubtitle(3), QStringLiteral("It is on the left side of the page."));
    view->copyButton()->click();
    // The bare address is copied, without the words of the step around it.
    EXPECT_EQ(copied, QStringList{QStringLiteral("edge://extensions")});
    EXPECT_EQ(messenger->message(), QStringLiteral("Copied edge://extensions"));
    picture(window.get(), QStringLiteral("setup_edge"));
    // By 2.1 s after the copy the message must have gone; the messenger counts on this same clock.
    time.advance(2.1);
    EXPECT_EQ(messenger->message(), QString());

    view->storeButton()->click();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first(), ExtensionSetup::storeAddress());
    EXPECT_EQ(opened.first().scheme(), QStringLiteral("https"));
}

TEST_F(SetupTest, TheDialogTurnsGreenByItselfWhenTheExtensionConnects)
{
    // All actions stay empty: nothing is pressed here, and the view must change from the bridge's
    // signal alone.
    ExtensionSetup::Actions actions;
    ExtensionSetup *view = setup(actions);
    EXPECT_FALSE(view->connectedLabel()->isVisibleTo(view));
    EXPECT_EQ(view->stepTitle(5), QStringLiteral("Waiting for your browser…"));
    EXPECT_FALSE(view->stepDone(5));

    // The constructor's argument is the origin sent in the handshake, which is where a browser
    // names the extension that connects.
    QWebSocket extension(QStringLiteral("chrome-extension://") + extensionId);
    extension.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/zq-watch").arg(bridge->port())));
    // A real socket on the loopback, so this waits in real time while the virtual clock stands
    // still.
    ASSERT_TRUE(pumpUntil([&] { return bridge->connected(); }));
    EXPECT_TRUE(view->connectedLabel()->isVisibleTo(view));
    EXPECT_EQ(view->connectedLabel()->text(), QStringLiteral("Connected 🎉"));
    EXPECT_EQ(view->stepTitle(5), QStringLiteral("Connected! 🎉"));
    EXPECT_EQ(view->stepSubtitle(5),
              QStringLiteral("Open Netflix, Prime Video, JioHotstar or YouTube and start watching together on the Couch."));
    EXPECT_TRUE(view->stepDone(5));
    // A connection completes step 5 only; the view does not infer that the four steps before it
    // were done.
    for (int step = 1; step <= 4; ++step)
        EXPECT_FALSE(view->stepDone(step));
    time.advance(0.4);
    picture(window.get(), QStringLiteral("setup_connected"));
    extension.close();
    ASSERT_TRUE(pumpUntil([&] { return !bridge->connected(); }));
    // The tick follows the live connection and is taken back when the extension goes away.
    EXPECT_FALSE(view->stepDone(5));
}

// A room that Ada has started with Bo, who has an account but no running client. The room uses
// fake parts, so tests set what the stack offers and how a share ends through couch->stack.
class PickerTest : public BackendFixture {
protected:
    static void SetUpTestSuite() { startBackend(LocalBackendOptions::withHold(1)); }

    void SetUp() override
    {
        ScreenHarness::useFixedFonts();
        me = backend->createRegisteredUser(QStringLiteral("Ada"));
        bo = backend->createRegisteredUser(QStringLiteral("Bo"));
        // Done before CouchApp is built, because its state must already know Bo when personById
        // looks him up below.
        backend->makeFriends(me, bo);
        bridge = std::make_unique<BrowserBridge>(time, time, QList<quint16>{freePort()}, QStringList{extensionId});
        couch = std::make_unique<CouchApp>(*backend, me, bridge.get());
        runTask(couch->center->start(*couch->state->personById(bo.id)));
        ASSERT_NE(couch->center->room(), nullptr);
        window = std::make_unique<QWidget>();
        window->resize(760, 560);
        // Dialogs are asked for from this inner page, while the tests look for their sheets in the
        // whole window.
        page = new QWidget(window.get());
        page->setGeometry(30, 30, 700, 500);
        // The messenger runs on the couch's clock, not on the fixture's `time`, which serves the
        // bridge.
        messenger = new Messenger(couch->time, window.get());
        messenger->setGeometry(window->rect());
        ScreenHarness::settle(window.get());
    }
    void TearDown() override
    {
        // Widgets first, since they may refer to the room, then the couch, which was given a plain
        // pointer to the bridge, and the bridge last.
        window.reset();
        couch.reset();
        bridge.reset();
    }

    // A valid colour gives the choice a PNG thumbnail with a white patch; an invalid one,
    // QColor(), leaves it without a picture, so tests can cover both kinds of tile.
    static ScreenChoice source(const QString &id, const QString &name, bool screen, QColor colour)
    {
        ScreenChoice choice{id, name, screen, std::nullopt};
        if (colour.isValid()) {
            QImage thumb(320, 200, QImage::Format_RGB32);
            thumb.fill(colour);
            QPainter painter(&thumb);
            painter.fillRect(20, 20, 120, 80, Qt::white);
            // Painting has to end before the image is saved.
            painter.end();
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            thumb.save(&buffer, "PNG");
            choice.thumbnail = bytes;
        }
        return choice;
    }

    VirtualTime time;
    TestUser me, bo;
    std::unique_ptr<BrowserBridge> bridge;
    std::unique_ptr<CouchApp> couch;
    std::unique_ptr<QWidget> window;
    QWidget *page = nullptr;
    Messenger *messenger = nullptr;
};

TEST_F(PickerTest, AnEmptySourceListOpensTheHelpInstead)
{
    couch->stack.sources.clear();
    // The task starts running at once and pauses at the sheet. It is kept in a variable so that
    // the sheet can be answered before the task is awaited.
    auto picking = pickScreenToShare(page, *couch->center->room());
    ASSERT_TRUE(pumpUntil([&] { return openSheet(window.get()) != nullptr; }, 2000));
    Sheet *help = openSheet(window.get());
    EXPECT_EQ(help->accessibleName(), QStringLiteral("Allow screen sharing"));
    EXPECT_TRUE(textsIn(help).contains(QStringLiteral("On Wayland, screens are shared through the desktop's screen-sharing portal. "
                                                      "Install xdg-desktop-portal and PipeWire, sign out of the desktop and in again, then open Vimbo Zorli.")));
    // The help here is only text, so it must not offer a button that leads to a setting.
    EXPECT_EQ(buttonIn(help, QStringLiteral("Open the setting")), nullptr);
    picture(window.get(), QStringLiteral("screen_share_help"));
    buttonIn(help, QStringLiteral("Close"))->click();
    // Awaited after the sheet is closed, so no part of the picker is still running when the window
    // is destroyed.
    runTask(std::move(picking));
    EXPECT_FALSE(couch->center->room()->call()->sharing());
}

TEST_F(PickerTest, CancelSharesNothingAndATileSharesItsSource)
{
    // Four shapes of tile: a screen with a thumbnail, a window with one, a name of 300 wide
    // letters that cannot fit, and a short name without a picture.
    const QList<ScreenChoice> offered = {source("screen:0", "Entire screen", true, QColor(0x3A, 0x6E, 0xA5)),
                                         source("window:7", "Holiday photos — Image Viewer", false, QColor(0xD9, 0x8A, 0x3D)),
                                         source("window:9", QString(300, QChar(u'W')), false, QColor()),
                                         source("window:11", "Notes", false, QColor())};
    couch->stack.sources = offered;
    auto picking = pickScreenToShare(page, *couch->center->room());
    ASSERT_TRUE(pumpUntil([&] { return openSheet(window.get()) != nullptr; }, 2000));
    Sheet *picker = openSheet(window.get());
    EXPECT_EQ(picker->accessibleName(), QStringLiteral("Share your screen"));
    QStringList tiles;
    for (QAbstractButton *tile : picker->findChildren<QAbstractButton *>()) {
        // Tiles are the buttons that are not of the app's own Button class; this leaves out
        // Cancel.
        if (!qobject_cast<Button *>(tile))
            tiles << tile->accessibleName();
    }
    EXPECT_EQ(tiles.size(), 4);
    EXPECT_EQ(tiles.first(), QStringLiteral("Entire screen"));
    picture(window.get(), QStringLiteral("screen_picker"));
    buttonIn(picker, QStringLiteral("Cancel"))->click();
    runTask(std::move(picking));
    EXPECT_FALSE(couch->center->room()->call()->sharing());
    // Cancelling is a choice, not a failure, so no message appears.
    EXPECT_EQ(messenger->message(), QString());

    // The fake stack hands its list over each time it is asked.
    couch->stack.sources = offered;
    auto again = pickScreenToShare(page, *couch->center->room());
    ASSERT_TRUE(pumpUntil([&] { return openSheet(window.get()) != nullptr; }, 2000));
    // Counts the matches, so the test fails if the tile is missing or appears twice.
    int clicked = 0;
    for (QAbstractButton *tile : openSheet(window.get())->findChildren<QAbstractButton *>()) {
        if (tile->accessibleName() == QStringLiteral("Holiday photos — Image Viewer")) {
            tile->click();
            ++clicked;
        }
    }
    ASSERT_EQ(clicked, 1);
    runTask(std::move(again), &couch->time);
    EXPECT_TRUE(couch->center->room()->call()->sharing());
    // Beyond the call itself, the room's own entry for Ada must show that she is sharing.
    EXPECT_TRUE(couch->center->room()->avOf(couch->center->room()->me()).screen);
}

TEST_F(PickerTest, AFailedShareShowsTheCallsMessage)
{
    couch->stack.sources = {source("screen:0", "Entire screen", true, QColor())};
    // The picker still opens and the tile can be clicked; the share fails only after that.
    couch->stack.screenRefused = true;
    auto picking = pickScreenToShare(page, *couch->center->room());
    ASSERT_TRUE(pumpUntil([&] { return openSheet(window.get()) != nullptr; }, 2000));
    for (QAbstractButton *tile : openSheet(window.get())->findChildren<QAbstractButton *>()) {
        if (tile->accessibleName() == QStringLiteral("Entire screen"))
            tile->click();
    }
    runTask(std::move(picking));
    EXPECT_FALSE(couch->center->room()->call()->sharing());
    // Only the presence of a message is checked, so its wording may change freely.
    EXPECT_FALSE(messenger->message().isEmpty());
}

TEST_F(PickerTest, WhereTheDesktopPicksTheKindsShowAndADeclineSaysNothing)
{
    // The last `true` marks entries that stand for a kind of source, Screen or Window, and leave
    // the exact one to the desktop's own dialog.
    couch->stack.sources = {ScreenChoice{QStringLiteral("desktop:screen"), QStringLiteral("Screen"), true, std::nullopt, true},
                            ScreenChoice{QStringLiteral("desktop:window"), QStringLiteral("Window"), false, std::nullopt, true}};
    // Unlike screenRefused in the test above, this is the user saying no in the desktop's dialog:
    // nothing is shared and no message appears.
    couch->stack.screenDeclined = true;
    auto picking = pickScreenToShare(page, *couch->center->room());
    ASSERT_TRUE(pumpUntil([&] { return openSheet(window.get()) != nullptr; }, 2000));
    QStringList tiles;
    // Remembered in the loop and clicked later, so the picture still shows the open picker.
    QAbstractButton *windowTile = nullptr;
    for (QAbstractButton *tile : openSheet(window.get())->findChildren<QAbstractButton *>()) {
        if (qobject_cast<Button *>(tile))
            continue;
        tiles << tile->accessibleName();
        if (tile->accessibleName() == QStringLiteral("Window"))
            windowTile = tile;
    }
    // Compares the order as well as the names: Screen comes before Window, as the stack listed
    // them.
    EXPECT_EQ(tiles, (QStringList{QStringLiteral("Screen"), QStringLiteral("Window")}));
    picture(window.get(), QStringLiteral("screen_picker_desktop"));
    ASSERT_NE(windowTile, nullptr);
    windowTile->click();
    runTask(std::move(picking));
    EXPECT_FALSE(couch->center->room()->call()->sharing());
    EXPECT_EQ(messenger->message(), QString());
}

TEST_F(PickerTest, TheSetUpDialogShowsTheCentersBridge)
{
    auto showing = showExtensionSetup(page, *couch->center, false);
    ASSERT_TRUE(pumpUntil([&] { return openSheet(window.get()) != nullptr; }, 2000));
    Sheet *dialog = openSheet(window.get());
    EXPECT_EQ(dialog->accessibleName(), QStringLiteral("Watch Netflix, Prime & more together"));
    // The sheet must hold the same set-up view that SetupTest examines, so its steps are not
    // checked again here.
    EXPECT_NE(dialog->findChild<ExtensionSetup *>(), nullptr);
    // The same width that SetupTest gives the view on its own.
    EXPECT_EQ(dialog->card()->width(), 480);
    picture(window.get(), QStringLiteral("setup_dialog"));
    buttonIn(dialog, QStringLiteral("Close"))->click();
    // The task ends once Close has finished the sheet; awaiting it keeps it from outliving the
    // page it was given.
    runTask(std::move(showing));
}

} // namespace
