/*
 * Checks how copies of the app are recognised, moved to an Applications folder and cleared away,
 * from pure path rules up to whole flows. The rules get plain strings, while the flows get a
 * Platform or an AppMover whose programs, clock, prompts and exit are replaced by fakes.
 * FakeRunner writes down each command line it is given, so a test can compare the order of steps
 * without running anything. Where files matter, the tests build small bundles in temporary folders
 * and look at what was renamed or left.
 */
#include "app/updater/app_copies.h"
#include "app/updater/app_mover.h"
#include "app/updater/move_failed.h"
#include "zq_core/prefs.h"
#include "zq_testing/run_task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zq {
namespace {

using testing::runTask;

// Records each program run and answers from a table (0 when not listed).
struct FakeRunner {
    QStringList calls;
    // The key holds only the program and its first argument, so one entry covers a call whatever
    // follows. A move can thus be made to fail by its source path alone.
    QMap<QString, int> statuses; // "program first-argument" → exit status
    // The returned function keeps a pointer to this object, so the FakeRunner must outlive the
    // mover or platform that uses it. The table is read at each call, which lets a test change a
    // status after handing the runner over.
    ProcessRunner runner()
    {
        return [this](QString program, QStringList arguments) -> QCoro::Task<int> {
            const QString call = program + QLatin1Char(' ') + arguments.join(QLatin1Char(' '));
            calls << call;
            co_return statuses.value(program + QLatin1Char(' ') + arguments.value(0), 0);
        };
    }
};

// Creates the missing parent folders first, as opening a file for writing does not. The file is
// closed when the function returns.
void write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
}

// Writes just enough of a bundle to carry an identifier. The line break and blanks between key and
// string are there so that bundleIdOf has to cope with them.
void makeBundle(const QString &path, const QString &id)
{
    write(path + QStringLiteral("/Contents/Info.plist"),
          ("<plist><dict><key>CFBundleIdentifier</key>\n  <string>" + id + "</string></dict></plist>").toUtf8());
}

TEST(AppCopies, WhereTheMoveIsOffered)
{
    const QString home = QStringLiteral("/Users/ann");
    // never is the user's stored refusal, offered the expected answer. Downloads and a mounted
    // volume are offered, and the third row repeats the first path to show that the refusal alone
    // turns it off. Both Applications folders, build output folders and a program outside a bundle
    // are not.
    const struct {
        const char *executable;
        bool never;
        bool offered;
    } cases[] = {
        {"/Users/ann/Downloads/Vimbo Zorli.app/Contents/MacOS/Vimbo Zorli", false, true},
        {"/Volumes/Vimbo Zorli/Vimbo Zorli.app/Contents/MacOS/Vimbo Zorli", false, true},
        {"/Users/ann/Downloads/Vimbo Zorli.app/Contents/MacOS/Vimbo Zorli", true, false},
        {"/Applications/Vimbo Zorli.app/Contents/MacOS/Vimbo Zorli", false, false},
        {"/Users/ann/Applications/Vimbo Zorli.app/Contents/MacOS/Vimbo Zorli", false, false},
        {"/src/build/macos/Build/Vimbo Zorli.app/Contents/MacOS/Vimbo Zorli", false, false},
        {"/x/DerivedData/Vimbo Zorli.app/Contents/MacOS/Vimbo Zorli", false, false},
        {"/x/Build/Products/Vimbo Zorli.app/Contents/MacOS/Vimbo Zorli", false, false},
        {"/opt/Vimbo Zorli/bin/vimbozorli", false, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(copies::shouldOfferMove(c.never, QString::fromUtf8(c.executable), home), c.offered) << c.executable;
    EXPECT_EQ(copies::bundlePathOf(QStringLiteral("/A/B.app/Contents/MacOS/B")), QStringLiteral("/A/B.app"));
}

TEST(AppCopies, OldBackupsKeepTheNewest)
{
    const QString app = QStringLiteral("/apps/Vimbo Zorli");
    const QStringList entries{app, app + QStringLiteral(".previous-1.0.0-100"), app + QStringLiteral(".previous-1.0.0-300"),
                              app + QStringLiteral(".previous-1.0.0-200"), QStringLiteral("/apps/Other.previous-1-50")};
    // Of the stamps 100, 300 and 200 the newest, 300, is kept; the rest come back newest first.
    // The app itself and the backup of another app are ignored, although they are in the same
    // listing.
    EXPECT_EQ(copies::oldBackups(app, entries),
              QStringList({app + QStringLiteral(".previous-1.0.0-200"), app + QStringLiteral(".previous-1.0.0-100")}));
    EXPECT_EQ(copies::oldBackups(app, {app + QStringLiteral(".previous-x"), app + QStringLiteral(".previous-1-5")}),
              QStringList({app + QStringLiteral(".previous-x")}))
        << "a stamp that is no number counts as 0 and goes first";
    // A single backup is also the newest one, so there is nothing to remove.
    EXPECT_TRUE(copies::oldBackups(app, {app + QStringLiteral(".previous-1-5")}).isEmpty());
}

TEST(AppCopies, TheMoverNeverRemovesTheInstalledCopyBeforeTheNewOneIsComplete)
{
    FakeRunner run;
    run.statuses[QStringLiteral("/usr/bin/ditto /Volumes/V/Vimbo Zorli.app")] = 0;
    AppMover mover(run.runner(), QStringLiteral("/Users/ann"));
    mover.now = [] { return qint64(7); };
    // "/Applications" refuses the copy, the home folder takes it.
    int dittos = 0;
    AppMover failingFirst(
        [&](QString program, QStringList arguments) -> QCoro::Task<int> {
            run.calls << program + QLatin1Char(' ') + arguments.join(QLatin1Char(' '));
            // The counter goes up only for ditto, because && stops at any other program. The first
            // copy therefore fails with 1 and the second, into the home folder, succeeds.
            co_return program == QStringLiteral("/usr/bin/ditto") && dittos++ == 0 ? 1 : 0;
        },
        QStringLiteral("/Users/ann"));
    // A fixed clock makes the names of the temporary copies predictable: they end in .install-7
    // and .install-old-7.
    failingFirst.now = [] { return qint64(7); };
    EXPECT_EQ(runTask(failingFirst.move(QStringLiteral("/Volumes/V/Vimbo Zorli.app"))),
              QStringLiteral("/Users/ann/Applications/Vimbo Zorli.app"));
    const QString target = QStringLiteral("/Users/ann/Applications/Vimbo Zorli.app");
    // The order is the point. The new copy is first written in full under a temporary name; only
    // then is the installed one moved aside, the new one moved into its place and the old one
    // removed. The failed try at /Applications ends after clearing its temporary copy, without
    // touching the installed path.
    EXPECT_EQ(run.calls, QStringList({
                             QStringLiteral("/bin/rm -rf /Applications/Vimbo Zorli.app.install-7"),
                             QStringLiteral("/usr/bin/ditto /Volumes/V/Vimbo Zorli.app /Applications/Vimbo Zorli.app.install-7"),
                             QStringLiteral("/bin/rm -rf /Applications/Vimbo Zorli.app.install-7"),
                             QStringLiteral("/bin/mkdir -p /Users/ann/Applications"),
                             QStringLiteral("/bin/rm -rf ") + target + QStringLiteral(".install-7"),
                             QStringLiteral("/usr/bin/ditto /Volumes/V/Vimbo Zorli.app ") + target + QStringLiteral(".install-7"),
                             QStringLiteral("/bin/mv ") + target + QLatin1Char(' ') + target + QStringLiteral(".install-old-7"),
                             QStringLiteral("/bin/mv ") + target + QStringLiteral(".install-7 ") + target,
                             QStringLiteral("/bin/rm -rf ") + target + QStringLiteral(".install-old-7"),
                             QStringLiteral("/usr/bin/xattr -dr com.apple.quarantine ") + target,
                         }));

    // A failing swap puts the installed copy back; with both places failing the move fails.
    FakeRunner swapFails;
    // Matches only the move whose source is the finished temporary copy. Moving the installed copy
    // aside, and moving it back, have other sources and still succeed.
    swapFails.statuses[QStringLiteral("/bin/mv /Applications/Vimbo Zorli.app.install-7")] = 1;
    swapFails.statuses[QStringLiteral("/usr/bin/ditto /Volumes/V/Vimbo Zorli.app")] = 0;
    AppMover failing(swapFails.runner(), QStringLiteral("/Users/ann"));
    failing.now = [] { return qint64(7); };
    // Makes the swap fail in the home folder too, so no place is left and move() has to throw.
    swapFails.statuses[QStringLiteral("/bin/mv /Users/ann/Applications/Vimbo Zorli.app.install-7")] = 1;
    EXPECT_THROW(runTask(failing.move(QStringLiteral("/Volumes/V/Vimbo Zorli.app"))), MoveFailed);
    EXPECT_TRUE(swapFails.calls.contains(
        QStringLiteral("/bin/mv /Applications/Vimbo Zorli.app.install-old-7 /Applications/Vimbo Zorli.app")));
    // Compares the full command, so removing the .install-7 and .install-old-7 names stays
    // allowed; only deleting the installed path itself is ruled out.
    for (const QString &call : swapFails.calls)
        EXPECT_FALSE(call == QStringLiteral("/bin/rm -rf /Applications/Vimbo Zorli.app")) << "the installed copy stays";
}

TEST(AppCopies, ToTrashRenamesAndElsePassesThePathAsAnArgument)
{
    QTemporaryDir home;
    FakeRunner run;
    copies::Platform platform;
    platform.home = home.path();
    platform.run = run.runner();
    platform.now = [] { return qint64(1234); };
    const QString item = home.path() + QStringLiteral("/Downloads/Vimbo Zorli.app");
    write(item + QStringLiteral("/Contents/Info.plist"), "x");
    // Puts an item of the same name in the Trash beforehand. The renamed one must get the clock's
    // 1234 added to its name rather than replace or mix with it.
    write(home.path() + QStringLiteral("/.Trash/Vimbo Zorli.app/old"), "x");
    EXPECT_TRUE(runTask(copies::toTrash(item, platform)));
    EXPECT_TRUE(QFileInfo::exists(home.path() + QStringLiteral("/.Trash/Vimbo Zorli.app 1234/Contents/Info.plist")));
    // The rename was enough, so the Finder was not asked.
    EXPECT_TRUE(run.calls.isEmpty());

    // A rename that fails goes to the Finder, with the name untouched and outside the script.
    const QString tricky = QStringLiteral("/Volumes/X/a\") & (do shell script \"touch /tmp/p.app");
    // Nothing exists at the tricky path, so renaming it cannot work and the call reaches
    // osascript, which the fake lets succeed.
    run.statuses[QStringLiteral("/usr/bin/osascript -e")] = 0;
    EXPECT_TRUE(runTask(copies::toTrash(tricky, platform)));
    ASSERT_EQ(run.calls.size(), 1);
    // The path comes after the script's last words, as an argument of its own. Its quotes and
    // brackets thus remain part of a file name; pasted into the script, they could end a string
    // there and be run as commands.
    EXPECT_TRUE(run.calls.first().endsWith(QStringLiteral("end run ") + tricky));
    // A count of 1 shows that the path occurs only as that argument and not in the script text as
    // well.
    EXPECT_EQ(run.calls.first().count(QStringLiteral("touch")), 1);
    run.statuses[QStringLiteral("/usr/bin/osascript -e")] = 1;
    EXPECT_FALSE(runTask(copies::toTrash(tricky, platform)));
    platform.home.clear();
    EXPECT_FALSE(runTask(copies::toTrash(item, platform)));
}

TEST(AppCopies, OtherCopiesAndTheFlows)
{
    QTemporaryDir root;
    const QString apps = root.path() + QStringLiteral("/Applications");
    const QString id = QStringLiteral("com.vimbozorli.native.studio");
    const QString running = root.path() + QStringLiteral("/Downloads/Vimbo Zorli.app");
    makeBundle(running, id);
    makeBundle(apps + QStringLiteral("/Vimbo Zorli.app"), id);
    makeBundle(apps + QStringLiteral("/Other.app"), QStringLiteral("com.example.other"));
    // This and the next bundle have the right identifier and end in .app, but their names mark
    // them as a leftover of a move and a backup. otherCopies must leave both out.
    makeBundle(apps + QStringLiteral("/Vimbo Zorli.app.install-5.app"), id);
    makeBundle(apps + QStringLiteral("/Vimbo Zorli.app.previous-1.0.0-5.app"), id);
    const QStringList listing = copies::folderListing(apps);
    // Of all the bundles, only the one in Applications remains: the others are the running copy
    // itself, one with a different identifier, and the two with marked names.
    EXPECT_EQ(copies::otherCopies(id, {listing, {running}}, running), QStringList({apps + QStringLiteral("/Vimbo Zorli.app")}));
    EXPECT_EQ(copies::bundleIdOf(running), id);
    EXPECT_EQ(copies::bundleIdOf(root.path() + QStringLiteral("/missing.app")), std::nullopt);

    // The move flow: declined, switched off, and done (the new copy opens, this one exits).
    MemoryPrefs prefs;
    FakeRunner run;
    copies::Platform platform;
    platform.home = root.path();
    platform.run = run.runner();
    platform.executablePath = running + QStringLiteral("/Contents/MacOS/Vimbo Zorli");
    std::optional<QString> answer;
    int asked = 0;
    // Plays the user: with no answer set it also calls onNever, as if the prompt were declined for
    // good, and otherwise it returns the path the app was moved to.
    platform.askToMove = [&](QString, AppMover &, std::function<void()> onNever) -> QCoro::Task<std::optional<QString>> {
        ++asked;
        if (!answer)
            onNever();
        co_return std::optional<QString>(answer);
    };
    QStringList opened;
    // Starts at -1 so that a 0 afterwards proves exit was really called. The fake returns, so the
    // flow carries on to its end and the test can look at the results.
    int exitStatus = -1;
    platform.startDetached = [&](const QString &program, const QStringList &arguments) {
        opened << program + QLatin1Char(' ') + arguments.join(QLatin1Char(' '));
        return true;
    };
    platform.exit = [&](int status) { exitStatus = status; };
    EXPECT_FALSE(runTask(copies::offerMoveToApplications(prefs, platform)));
    EXPECT_TRUE(prefs.boolean(copies::moveNeverKey));
    // The stored refusal must stop the flow before the prompt, so the count of questions stays at
    // 1.
    EXPECT_FALSE(runTask(copies::offerMoveToApplications(prefs, platform)));
    EXPECT_EQ(asked, 1) << "never again once switched off";
    // Lifts the refusal, since otherwise the third run would end before it reached the new answer.
    prefs.setValue(copies::moveNeverKey, false);
    answer = QStringLiteral("/Applications/Vimbo Zorli.app");
    runTask(copies::offerMoveToApplications(prefs, platform));
    EXPECT_EQ(opened, QStringList({QStringLiteral("/usr/bin/open /Applications/Vimbo Zorli.app")}));
    EXPECT_EQ(exitStatus, 0);

    // Tidying with "copies.never": the backups still go, no prompt.
    write(running + QStringLiteral(".previous-1.0.0-100/x"), "x");
    write(running + QStringLiteral(".previous-1.0.0-300/x"), "x");
    QDir().mkpath(root.path() + QStringLiteral("/.Trash"));
    int prompts = 0;
    platform.askAboutDuplicates = [&](QStringList, std::function<void()>) -> QCoro::Task<void> {
        ++prompts;
        co_return;
    };
    // Turns off only the question about duplicates; clearing old backups does not depend on it.
    prefs.setValue(copies::copiesNeverKey, true);
    runTask(copies::tidyCopies(prefs, platform));
    EXPECT_EQ(prompts, 0);
    EXPECT_TRUE(QFileInfo::exists(root.path() + QStringLiteral("/.Trash/Vimbo Zorli.app.previous-1.0.0-100")));
    EXPECT_TRUE(QFileInfo::exists(running + QStringLiteral(".previous-1.0.0-300")));
}

// Start-up's tidy step on Linux, with the Trash and HOME of a temporary folder.
TEST(AppCopies, TheLinuxTidyTrashesAllButTheNewestBackup)
{
    QTemporaryDir root;
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    const QByteArray oldHome = qgetenv("HOME");
    // On Linux the Trash lies under XDG_DATA_HOME, or under HOME without it. Both point into the
    // temporary folder before the call, so the real Trash of whoever runs the test is left alone.
    qputenv("XDG_DATA_HOME", QFile::encodeName(root.path() + QStringLiteral("/data")));
    qputenv("HOME", QFile::encodeName(root.path() + QStringLiteral("/home")));
    QDir().mkpath(root.path() + QStringLiteral("/data"));
    QDir().mkpath(root.path() + QStringLiteral("/home"));
    const QString app = root.path() + QStringLiteral("/apps/Vimbo Zorli");
    // The folder gets a release.json and a bin folder like an installed app. The build path tried
    // at the end has no release.json, and nothing is tidied there.
    write(app + QStringLiteral("/release.json"), "{}");
    write(app + QStringLiteral("/bin/vimbozorli"), "#!/bin/sh\n");
    // Created out of order, so the newest must be found by its stamp and not by being last.
    for (const char *stamp : {"100", "300", "200"})
        write(app + QStringLiteral(".previous-1.0.0-") + QString::fromLatin1(stamp) + QStringLiteral("/release.json"), "{}");

    const QStringList gone = copies::tidyAppFolder(app + QStringLiteral("/bin/vimbozorli"));
    // Put back right after the call, as the environment is shared with the tests that run later in
    // this process.
    qputenv("XDG_DATA_HOME", oldData);
    qputenv("HOME", oldHome);
    EXPECT_EQ(gone.size(), 2);
    // entryList sorts by name unless told otherwise, so the expected order 100, 200 does not
    // depend on which was trashed first.
    const QStringList trashed = QDir(root.path() + QStringLiteral("/data/Trash/files")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    EXPECT_EQ(trashed, QStringList({QStringLiteral("Vimbo Zorli.previous-1.0.0-100"), QStringLiteral("Vimbo Zorli.previous-1.0.0-200")}));
    EXPECT_EQ(QDir(root.path() + QStringLiteral("/apps")).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList({QStringLiteral("Vimbo Zorli"), QStringLiteral("Vimbo Zorli.previous-1.0.0-300")}));
    EXPECT_TRUE(copies::tidyAppFolder(root.path() + QStringLiteral("/build/bin/vimbozorli")).isEmpty()) << "the build tree";
}

} // namespace
} // namespace zq
