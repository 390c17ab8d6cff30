/*
 * Tests the Linux installer in two halves. InstallScript runs the real swap script with /bin/sh on
 * fake app folders and checks the exit status, the versions left on disk and which program was
 * started. Installing calls install() with recording callbacks in place of the launcher, the exit
 * and the file manager, so no script runs and the decisions can be read from what was recorded.
 * Between them they cover the argument list that joins the two.
 */
#include "archive_builder.h"

#include "zq_testing/run_task.h"
#include "zq_updater/linux_installer.h"
#include "zq_updater/update_exception.h"
#include "zq_updater/update_folder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace zq {
namespace {

// A missing or unreadable release.json gives empty text, so a vanished app fails a version
// comparison instead of stopping the test.
QString versionOf(const QString &app)
{
    QFile file(app + QStringLiteral("/release.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("version")).toString();
}

QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A process id that no longer runs.
qint64 endedProcess()
{
    QProcess process;
    process.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    process.waitForStarted();
    const qint64 pid = process.processId();
    process.kill();
    // This also reaps the child. Until then a killed process still has its entry, and the script's
    // kill -0 would count it as running.
    process.waitForFinished();
    return pid;
}

// The swap script run on a fake installed folder, with a shell "app" that records each start.
class InstallScript : public ::testing::Test {
protected:
    // The new app lies inside the update folder, as it does after a real extraction, so the script
    // must copy it out before deleting that folder. The script file itself is kept outside. No
    // record file exists until a fake app has run.
    InstallScript()
    {
        app = testing::makeFakeApp(temp.path() + QStringLiteral("/apps"), QStringLiteral("1.0.0"));
        fresh = testing::makeFakeApp(temp.path() + QStringLiteral("/zq-update-x/expanded"), QStringLiteral("2.0.0"));
        folder = temp.path() + QStringLiteral("/zq-update-x");
        scriptPath = temp.path() + QStringLiteral("/install.sh");
        QFile script(scriptPath);
        script.open(QIODevice::WriteOnly);
        script.write(LinuxInstaller::script().toUtf8());
        record = temp.path() + QStringLiteral("/record");
    }

    // Runs the script for the process `pid`; `whileRunning` is called once it has started.
    int run(qint64 pid, const QString &staging, int tries = 150, double interval = 0.2,
            const std::function<void()> &whileRunning = {})
    {
        QProcess script;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The script passes its environment on to the app it starts, which is how the fake program
        // learns where to write.
        environment.insert(QStringLiteral("ZQ_FAKE_RECORD"), record);
        script.setProcessEnvironment(environment);
        // The arguments follow the script's $1 to $8, starting with the process id.
        script.start(QStringLiteral("/bin/sh"), {scriptPath, QString::number(pid), fresh, app, staging, backup(), folder,
                                                 QString::number(tries), QString::number(interval)});
        script.waitForStarted();
        // The callback runs while the script is waiting, so a test can let the awaited process end
        // in the meantime.
        if (whileRunning)
            whileRunning();
        script.waitForFinished(30000);
        return script.exitCode();
    }
    // Built from app at the time of the call, so a test that changes app gets the matching backup
    // path.
    QString backup() const { return app + QStringLiteral(".previous-1.0.0-1700000000000"); }
    QString started()
    {
        // The script starts the app in the background and may exit before it has written its line,
        // so the record is polled rather than read at once.
        testing::pumpUntil([&] { return QFileInfo(record).size() > 0; }, 5000);
        return readText(record);
    }
    // The full listing also reveals a staging or backup folder that a test didn't expect to
    // remain.
    QStringList appsFolder() const
    {
        return QDir(temp.path() + QStringLiteral("/apps")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }

    QTemporaryDir temp;
    QString app, fresh, folder, scriptPath, record;
};

TEST_F(InstallScript, WaitsForTheAppThenSwapsAndStartsTheNewOne)
{
    // This process stands in for the running app and hides the member of the same name, so the
    // folder is written this->app below.
    QProcess app;
    app.start(QStringLiteral("sleep"), {QStringLiteral("0.4")});
    ASSERT_TRUE(app.waitForStarted());
    // The callback reaps the sleeping process when it ends. Without that it would linger as a
    // zombie, kill -0 would keep succeeding, and the script would give up after 150 tries.
    const int status = run(app.processId(), this->app + QStringLiteral(".install-1700000000000"), 150, 0.05,
                           [&app] { app.waitForFinished(); });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(started(), QStringLiteral("2.0.0\n"));
    EXPECT_EQ(versionOf(this->app), QStringLiteral("2.0.0"));
    // The old version stays as the backup after a successful swap; the script doesn't remove it.
    EXPECT_EQ(versionOf(backup()), QStringLiteral("1.0.0"));
    EXPECT_EQ(appsFolder(), QStringList({QStringLiteral("Vimbo Zorli"), QStringLiteral("Vimbo Zorli.previous-1.0.0-1700000000000")}));
    // The copy is made with cp -a, which keeps the execute bits.
    EXPECT_TRUE(QFileInfo(this->app + QStringLiteral("/bin/vimbozorli")).isExecutable());
    EXPECT_FALSE(QFileInfo::exists(folder)) << "the update folder goes after the swap";
}

TEST_F(InstallScript, AFailingFinalMovePutsTheOldOneBack)
{
    // A staging path inside the running folder travels with it into the backup, so the final move
    // finds nothing to move.
    const int status = run(endedProcess(), app + QStringLiteral("/staging"));
    // The status reports the failed update even though the old app was put back and started again.
    EXPECT_EQ(status, 1);
    EXPECT_EQ(started(), QStringLiteral("1.0.0\n"));
    EXPECT_EQ(versionOf(app), QStringLiteral("1.0.0"));
    // The staging copy returned inside the restored folder, at its original path, and the script
    // then removed it from there.
    EXPECT_FALSE(QFileInfo::exists(app + QStringLiteral("/staging")));
    EXPECT_EQ(appsFolder(), QStringList({QStringLiteral("Vimbo Zorli")}));
}

TEST_F(InstallScript, GivesUpWithNothingChangedWhenTheAppNeverExits)
{
    QProcess stuck;
    stuck.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(stuck.waitForStarted());
    // With three tries the script pauses twice, about 0.1 seconds in all, and exits on the third
    // check, long before the process would end.
    const int status = run(stuck.processId(), app + QStringLiteral(".install-1"), 3, 0.05);
    stuck.kill();
    stuck.waitForFinished();
    // Giving up comes before the copy, so neither a staging nor a backup folder has been made.
    EXPECT_EQ(status, 1);
    EXPECT_EQ(versionOf(app), QStringLiteral("1.0.0"));
    EXPECT_EQ(appsFolder(), QStringList({QStringLiteral("Vimbo Zorli")}));
    EXPECT_FALSE(QFileInfo::exists(record)) << "nothing was started";
}

TEST_F(InstallScript, PathsAreOnlyArguments)
{
    // A folder name that would be code if it were pasted into the script.
    const QString strange = temp.path() + QStringLiteral("/ap$(touch pwned)ps");
    // Only the installed app moves. The new app is in the update folder, so its path stays valid,
    // while app must be set again for the run and for backup().
    QDir().rename(temp.path() + QStringLiteral("/apps"), strange);
    app = strange + QStringLiteral("/Vimbo Zorli");
    EXPECT_EQ(run(endedProcess(), app + QStringLiteral(".install-2")), 0);
    EXPECT_EQ(versionOf(app), QStringLiteral("2.0.0"));
    // The name is relative because the embedded command would create its file in the working
    // directory, which the script inherits from the test.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("pwned")));
    EXPECT_FALSE(LinuxInstaller::script().contains(temp.path()));
}

// The installer's own decisions, up to the start of the script.
class Installing : public ::testing::Test {
protected:
    // Here version and releaseId describe what is inside the archive, while the release asked for
    // is fixed at 2.0.0 below. Passing something else for either one produces a mismatch. The
    // members keep what the callbacks saw, and zip holds the latest download's path.
    std::optional<QString> install(const QString &executable, const QString &version, bool writable = true,
                                   const QString &releaseId = QString::fromLatin1(LinuxInstaller::appId))
    {
        // A new source folder for each call keeps an earlier call's app out of the next archive.
        const QString source = temp.path() + QStringLiteral("/source-%1").arg(++_count);
        testing::makeFakeApp(source, version, QStringLiteral("Vimbo Zorli Native"), releaseId);
        const QString zipOf = temp.path() + QStringLiteral("/r.zip");
        QFile::remove(zipOf);
        testing::zipFolder(source, zipOf);
        QFile file(zipOf);
        file.open(QIODevice::ReadOnly);
        // The saved archive's folder serves as the update folder, so the tests derive the expected
        // script and expanded paths from zip.
        zip = UpdateFolder::saveDownload(file.readAll(), temp.path());
        LinuxInstaller installer(
            executable, [this] { ++exits; },
            [this](const QString &program, const QStringList &arguments) {
                // Answering true without running anything lets install() go on to the exit
                // callback.
                started = QStringList{program} + arguments;
                return true;
            },
            [this](const QUrl &url) {
                opened << url;
                return true;
            });
        // The answer is the same for the app folder and its parent, so the tests don't depend on
        // the rights of the user running them.
        installer.setWritableCheck([writable](const QString &) { return writable; });
        Release release;
        release.version = QStringLiteral("2.0.0");
        return testing::runTask(installer.install(QStringLiteral("1.0.0"), release, zip));
    }

    QTemporaryDir temp;
    QString zip;
    QStringList started;
    QList<QUrl> opened;
    int exits = 0;

private:
    int _count = 0;
};

TEST_F(Installing, AWritableFolderStartsTheScriptAndExits)
{
    const QString app = testing::makeFakeApp(temp.path() + QStringLiteral("/apps"), QStringLiteral("1.0.0"));
    EXPECT_EQ(install(app + QStringLiteral("/bin/vimbozorli"), QStringLiteral("2.0.0")), std::nullopt);
    EXPECT_EQ(exits, 1);
    // The program name plus ten arguments: the shell, the script path and the script's eight
    // values.
    ASSERT_EQ(started.size(), 11);
    const QString folder = QFileInfo(zip).absolutePath();
    EXPECT_EQ(started.mid(0, 2), QStringList({QStringLiteral("setsid"), QStringLiteral("/bin/sh")}));
    EXPECT_EQ(started[2], folder + QStringLiteral("/install.sh"));
    // The archive holds the folder under its second accepted name, so this also shows verify()
    // falling back to it.
    EXPECT_EQ(started[4], folder + QStringLiteral("/expanded/Vimbo Zorli Native"));
    EXPECT_EQ(started[5], app);
    EXPECT_TRUE(started[6].startsWith(app + QStringLiteral(".install-")));
    EXPECT_TRUE(started[7].startsWith(app + QStringLiteral(".previous-1.0.0-")));
    EXPECT_EQ(started[8], folder);
    // These are the defaults, since the test doesn't call setWait().
    EXPECT_EQ(started.mid(9), QStringList({QStringLiteral("150"), QStringLiteral("0.2")}));
    EXPECT_EQ(readText(started[2]), LinuxInstaller::script());
}

TEST_F(Installing, TheManualPathOpensTheVerifiedFolder)
{
    const QString manual = QStringLiteral("Update verified. Move the new app in place of your copy, then reopen it.");
    const QString app = testing::makeFakeApp(temp.path() + QStringLiteral("/apps"), QStringLiteral("1.0.0"));
    // Not writable, and the build tree (no release.json above the program).
    EXPECT_EQ(install(app + QStringLiteral("/bin/vimbozorli"), QStringLiteral("2.0.0"), false), manual);
    // The writability check answers true here, so the missing release.json alone leads to the
    // manual path.
    EXPECT_EQ(install(temp.path() + QStringLiteral("/build/bin/vimbozorli"), QStringLiteral("2.0.0")), manual);
    EXPECT_EQ(exits, 0);
    EXPECT_TRUE(started.isEmpty());
    ASSERT_EQ(opened.size(), 2);
    // zip belongs to the second call by now, so it is compared with the last folder opened.
    EXPECT_EQ(opened.last(), QUrl::fromLocalFile(QFileInfo(zip).absolutePath() + QStringLiteral("/expanded")));
    EXPECT_TRUE(QFileInfo(opened.last().toLocalFile() + QStringLiteral("/Vimbo Zorli Native/bin/vimbozorli")).isFile());
}

TEST_F(Installing, AnotherReleaseIsRefused)
{
    const QString app = testing::makeFakeApp(temp.path() + QStringLiteral("/apps"), QStringLiteral("1.0.0"));
    const QString wrong = QStringLiteral("The download wasn’t the expected Vimbo Zorli release.");
    // Returns empty text when the install goes through, which then differs from the expected
    // sentence. The folder counts as writable, so a release that passed verification would reach
    // the launcher and show up in started.
    const auto refusal = [&](const QString &version, const QString &id) -> QString {
        try {
            install(app + QStringLiteral("/bin/vimbozorli"), version, true, id);
            return {};
        } catch (const UpdateException &failure) {
            return failure.message();
        }
    };
    // One thing is wrong at a time: first the version with the right id, then the id with the
    // right version.
    EXPECT_EQ(refusal(QStringLiteral("2.0.1"), QString::fromLatin1(LinuxInstaller::appId)), wrong);
    EXPECT_EQ(refusal(QStringLiteral("2.0.0"), QStringLiteral("com.example.other")), wrong);
    EXPECT_EQ(exits, 0);
    EXPECT_TRUE(started.isEmpty());
}

} // namespace
} // namespace zq
