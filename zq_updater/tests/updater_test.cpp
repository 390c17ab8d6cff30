/*
 * Drives an Updater through checking, downloading and installing against a scripted server on
 * loopback. The fixture signs feed entries with its own key, serves them together with an archive,
 * and runs the updater's coroutines on virtual time. Most tests call check() first, because
 * install() works on the release that the check left on offer, and then read the message, the
 * error and the calls recorded by the fake installer. The last test swaps in the real Linux
 * installer and runs the script it hands over, with a fake app as the installed copy.
 */
#include "archive_builder.h"

#include "zq_core/encoding.h"
#include "zq_core/virtual_time.h"
#include "zq_crypto/primitives.h"
#include "zq_testing/log_capture.h"
#include "zq_testing/run_task.h"
#include "zq_testing/scripted_server.h"
#include "zq_updater/linux_installer.h"
#include "zq_updater/update_exception.h"
#include "zq_updater/update_folder.h"
#include "zq_updater/updater.h"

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

using testing::ScriptedReply;
using testing::ScriptedServer;

// Used as the feed key, in the signed text and in the Updater's constructor. The three must agree,
// or the entry is not found or its signature does not verify.
const QString platform = QStringLiteral("linux-x86_64");

// Stands in for the install step and remembers which archives reached it. An empty zips list
// therefore proves that the updater gave up before installing.
class FakeInstaller final : public Installer {
public:
    // When set, this text becomes the updater's final message, and the install does not count as
    // failed.
    std::optional<QString> answer;
    // When set, install() throws it as an UpdateException, and the updater shows it after "Update
    // not installed."
    std::optional<QString> raise;
    QStringList zips;
    QCoro::Task<std::optional<QString>> install(QString, Release, QString zipPath) override
    {
        // Recorded before the throw, so an install that fails is counted as well.
        zips << zipPath;
        if (raise)
            throw UpdateException(*raise);
        co_return std::optional<QString>(answer); // a copy: QCoro moves from what it is given
    }
};

// An updater against a scripted site on loopback, with a signing key of the test's own.
class UpdaterTest : public ::testing::Test {
protected:
    // The order matters: libsodium must be ready before the key is derived, and the updater takes
    // the site and the public key as they are at this point.
    UpdaterTest()
    {
        ensureSodium();
        key = Ed25519KeyPair::fromSeed(QByteArray(32, '\x07'));
        site = QUrl(server.baseUrl());
        installer = std::make_shared<FakeInstaller>();
        updater = std::make_unique<Updater>(QStringLiteral("1.2.3"), installer, platform, time, site, key.publicKey);
        // Sends downloads to the test's temporary folder, where updateFolders() looks for them and
        // QTemporaryDir cleans up.
        updater->saveDownload = [this](const QByteArray &bytes) { return UpdateFolder::saveDownload(bytes, temp.path()); };
    }

    // Builds an entry whose hash and signature fit the given archive. The signature covers
    // platform, version and hash but not url or notes. Changing the version afterwards therefore
    // breaks the signature, while changing the url leaves it valid.
    QJsonObject entry(const QString &version, const QByteArray &archive, const QString &path = QStringLiteral("/r.zip"))
    {
        const QString sha = QString::fromLatin1(sha256(archive).toHex());
        return QJsonObject{{QStringLiteral("version"), version},
                           {QStringLiteral("url"), server.baseUrl() + path},
                           {QStringLiteral("sha256"), sha},
                           {QStringLiteral("notes"), QStringLiteral("Softer hugs.")},
                           {QStringLiteral("sig"), base64UrlEncode(key.sign(Release::signedText(platform, version, sha)))}};
    }
    QByteArray feed(const QJsonObject &item)
    {
        return QJsonDocument(QJsonObject{{QStringLiteral("platforms"), QJsonObject{{platform, item}}}}).toJson();
    }
    // The feed at /updates.json and the archive at its path.
    void serve(const QByteArray &feedBody, const QByteArray &archive = {}, int archiveStatus = 200)
    {
        // Captures by value because the arguments are often temporaries that are gone before the
        // request arrives.
        server.route = [=](const testing::ScriptedRequest &request) -> std::optional<ScriptedReply> {
            if (request.path == QStringLiteral("/updates.json"))
                return ScriptedReply::json(200, feedBody);
            // Any path other than the feed gets the archive, so the path in the entry's url is not
            // checked here.
            return ScriptedReply{archiveStatus, {}, archive};
        };
    }
    void check(bool announce = false) { testing::runTask(updater->check(announce), &time); }
    // No install here waits on a time-out, while a 64 MB download from the loopback server can go
    // quiet for longer than the default on a loaded machine: virtual time must not jump past it.
    void install() { testing::runTask(updater->install(), &time, {.quietMs = 3000}); }
    // Lists the update folders left on disk. The name pattern has to match what UpdateFolder
    // creates, otherwise the tests that expect an empty list would pass without proving anything.
    QStringList updateFolders() const
    {
        return QDir(temp.path()).entryList({QStringLiteral("zq-update-*")}, QDir::Dirs);
    }

    // The declaration order is needed: the server takes the address of time, and the updater,
    // declared last, is destroyed before the server, the folder and the clock that it uses.
    VirtualTime time;
    ScriptedServer server{&time};
    QTemporaryDir temp;
    Ed25519KeyPair key;
    QUrl site;
    // Shared with the updater, so a test can change the answer between two installs.
    std::shared_ptr<FakeInstaller> installer;
    std::unique_ptr<Updater> updater;
};

TEST_F(UpdaterTest, CheckStatesAndMessages)
{
    const QByteArray archive = "zip bytes";
    QJsonObject unsigned_ = entry(QStringLiteral("1.2.4"), archive);
    unsigned_.remove(QStringLiteral("sig"));
    // Keeps the signature made for 1.2.4 while claiming 1.2.5, so the fields are well formed and
    // the signature check has to catch it.
    QJsonObject tampered = entry(QStringLiteral("1.2.4"), archive);
    tampered[QStringLiteral("version")] = QStringLiteral("1.2.5");
    // Same port, different loopback address. The signature still verifies because it does not
    // cover the url, which leaves the site rule to refuse the entry.
    QJsonObject elsewhere = entry(QStringLiteral("1.2.4"), archive);
    elsewhere[QStringLiteral("url")] = QStringLiteral("http://127.0.0.2:%1/r.zip").arg(site.port());
    // The rows share one updater, so their order counts. "newer" puts 1.2.4 on offer and "same"
    // withdraws it, which means the failing rows start with nothing available and must leave it
    // that way.
    const struct {
        const char *name;
        ScriptedReply reply;
        QString message;
        bool available;
        const char *logged; // what a developer reads in the log; "" for nothing
    } cases[] = {
        {"newer", ScriptedReply::json(200, feed(entry(QStringLiteral("1.2.4"), archive))),
         QStringLiteral("Version 1.2.4 is ready."), true, "version 1.2.4 is available"},
        {"same", ScriptedReply::json(200, feed(entry(QStringLiteral("1.2.3"), archive))),
         QStringLiteral("You’re up to date (1.2.3)."), false, ""},
        {"older", ScriptedReply::json(200, feed(entry(QStringLiteral("1.0.0"), archive))),
         QStringLiteral("You’re up to date (1.2.3)."), false, ""},
        {"unsigned", ScriptedReply::json(200, feed(unsigned_)),
         QStringLiteral("Couldn’t check for updates. The update information could not be verified."), false,
         "rejected release 1.2.4 - it carries no signature"},
        {"signed for another version", ScriptedReply::json(200, feed(tampered)),
         QStringLiteral("Couldn’t check for updates. The update information could not be verified."), false,
         "rejected release 1.2.5 - its signature does not verify"},
        {"another host", ScriptedReply::json(200, feed(elsewhere)),
         QStringLiteral("Couldn’t check for updates. The update information could not be verified."), false,
         "rejected release 1.2.4 - its link or fields do not fit"},
        {"not found", ScriptedReply::json(404, "{}"),
         QStringLiteral("Couldn’t check for updates. Update information is unavailable. Try again later."), false,
         "the feed answered status 404"},
        {"16,384 bytes", ScriptedReply::json(200, QByteArray(16384, ' ')),
         QStringLiteral("Couldn’t check for updates. Update information is unavailable. Try again later."), false,
         "the feed is larger than 16383 bytes"},
        {"silent", ScriptedReply::silent(),
         QStringLiteral("Couldn’t check for updates. Check your connection and try again."), false,
         "the check failed: the request"},
    };
    for (const auto &c : cases) {
        server.queue(c.reply);
        // A fresh capture for each row, so a line logged by an earlier row cannot satisfy this
        // one.
        const testing::LogCapture log;
        check();
        // An empty text demands silence: no line from the updater may appear for an ordinary
        // answer, including "up to date".
        if (*c.logged)
            EXPECT_TRUE(log.contains(QString::fromUtf8(c.logged))) << c.name << ": " << log.lines().join('|').toStdString();
        else
            EXPECT_TRUE(log.lines().filter("updater:").isEmpty()) << c.name << ": " << log.lines().join('|').toStdString();
        EXPECT_EQ(updater->message().toStdString(), c.message.toStdString()) << c.name;
        EXPECT_FALSE(updater->busy()) << c.name;
        if (QByteArray(c.name) == "newer" || QByteArray(c.name) == "same" || QByteArray(c.name) == "older")
            EXPECT_EQ(updater->available().has_value(), c.available) << c.name;
        else
            EXPECT_FALSE(updater->available()) << c.name << ": a failure keeps nothing new";
    }
    const testing::ScriptedRequest &last = server.requests().last();
    EXPECT_EQ(last.path, QStringLiteral("/updates.json"));
    EXPECT_EQ(last.header("Cache-Control"), "no-cache");
    EXPECT_FALSE(updater->prompt()) << "checks without announcing never raise the prompt";
}

TEST_F(UpdaterTest, ThePromptRisesOncePerVersion)
{
    // An unannounced check does not use up a version's prompt. 1.2.5 is first found silently in
    // the fourth step, so the announced check in the fifth still prompts, and the sixth does not.
    const struct {
        const char *version;
        bool announce;
        bool prompts;
    } steps[] = {
        {"1.2.4", true, true}, {"1.2.4", true, false}, {"1.2.4", false, false}, {"1.2.5", false, false},
        {"1.2.5", true, true}, {"1.2.5", true, false},
    };
    for (const auto &step : steps) {
        server.queue(ScriptedReply::json(200, feed(entry(QString::fromLatin1(step.version), "z"))));
        // Clears the prompt left by the previous step, so one seen after the check was raised by
        // that check.
        updater->dismissPrompt();
        check(step.announce);
        EXPECT_EQ(updater->prompt().has_value(), step.prompts) << step.version << " " << step.announce;
        // Has to be an ASSERT, because the next line dereferences the optional.
        ASSERT_TRUE(updater->available()) << "dismissing keeps the release on offer";
        EXPECT_EQ(updater->available()->version, QString::fromLatin1(step.version));
    }
}

TEST_F(UpdaterTest, WithoutAKeyNothingIsFetchedAndTheBuildSaysItDoesNotLook)
{
    // Differs from the fixture's updater in the empty key alone, which the last line of the test
    // confirms by asking that one too.
    Updater keyless(QStringLiteral("1.2.3"), installer, platform, time, site, {});
    EXPECT_FALSE(keyless.looksForUpdates());
    EXPECT_EQ(keyless.message(), QStringLiteral("This build does not look for updates."));
    // Counts the changed signal. Zero after two checks shows that the updater did not even pass
    // through a busy state.
    int changes = 0;
    QObject::connect(&keyless, &Updater::changed, [&] { ++changes; });
    for (const bool announce : {true, false})
        testing::runTask(keyless.check(announce), &time);
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(changes, 0) << "never busy";
    EXPECT_EQ(keyless.message(), QStringLiteral("This build does not look for updates."));
    EXPECT_FALSE(keyless.available());
    EXPECT_FALSE(keyless.prompt());
    EXPECT_TRUE(updater->looksForUpdates());
}

TEST_F(UpdaterTest, ARedirectElsewhereIsNeverFollowed)
{
    // A second server that only records. The test rests on its request list staying empty, since
    // the error message alone would not show whether the redirect was followed.
    ScriptedServer elsewhere(&time);
    const QByteArray archive = "release";
    serve(feed(entry(QStringLiteral("1.2.4"), archive)));
    check();
    // Replaced after the check, so the release is already on offer when the download is answered
    // with the redirect.
    server.route = [&](const testing::ScriptedRequest &) -> std::optional<ScriptedReply> {
        return ScriptedReply{302, {{"Location", (elsewhere.baseUrl() + QStringLiteral("/r.zip")).toUtf8()}}, {}};
    };
    install();
    EXPECT_TRUE(elsewhere.requests().isEmpty());
    EXPECT_EQ(updater->message(), QStringLiteral("Update not installed. The official download was not available."));
    EXPECT_EQ(updater->error(), updater->message());
    EXPECT_TRUE(updater->failed());
    EXPECT_TRUE(installer->zips.isEmpty());
}

// Hash and signature fit the archive in both rounds, so the size is the one reason to refuse the
// second.
TEST_F(UpdaterTest, TheDownloadLimitIsExact)
{
    for (const qint64 size : {Updater::downloadLimit, Updater::downloadLimit + 1}) {
        const QByteArray archive(size, 'z');
        serve(feed(entry(QStringLiteral("1.2.4"), archive)), archive);
        check();
        installer->answer = QStringLiteral("manual");
        install();
        if (size == Updater::downloadLimit) {
            EXPECT_EQ(updater->message(), QStringLiteral("manual"));
            EXPECT_FALSE(updater->failed());
            ASSERT_EQ(installer->zips.size(), 1);
            // The file can still be measured because an install that ends with a message keeps its
            // folder.
            EXPECT_EQ(QFileInfo(installer->zips.first()).size(), size);
        } else {
            EXPECT_EQ(updater->message(), QStringLiteral("Update not installed. The official download was not available."));
            // The list is not cleared between rounds: the 1 is the archive from the first round.
            EXPECT_EQ(installer->zips.size(), 1) << "refused before the installer";
        }
    }
}

TEST_F(UpdaterTest, FailuresRemoveTheUpdateFolder)
{
    const QByteArray archive = "release";
    // Correctly signed, but over the hash of other bytes. The check accepts it, and the mismatch
    // shows only once the archive has been downloaded.
    QJsonObject wrongHash = entry(QStringLiteral("1.2.4"), "another archive");
    serve(feed(wrongHash), archive);
    check();
    install();
    EXPECT_EQ(updater->message(),
              QStringLiteral("Update not installed. The download didn’t match its verification hash. Nothing was installed."));
    EXPECT_TRUE(installer->zips.isEmpty());

    serve(feed(entry(QStringLiteral("1.2.4"), archive)), archive);
    check();
    installer->raise = QStringLiteral("The update archive has invalid paths.");
    install();
    EXPECT_EQ(updater->message(), QStringLiteral("Update not installed. The update archive has invalid paths."));
    EXPECT_TRUE(updater->failed());
    // Covers both failures above, the wrong hash and the installer's exception.
    EXPECT_TRUE(updateFolders().isEmpty());

    // No new check is made here: the release stays on offer after a failed install, so the user
    // can try again.
    installer->raise.reset();
    installer->answer = QStringLiteral("Update verified. Move the new app in place of your copy, then reopen it.");
    install();
    // The installer's message also appears in error() although failed() is false, so a set error
    // does not by itself mean failure.
    EXPECT_EQ(updater->error().value_or(QString()).toStdString(), installer->answer.value_or(QString()).toStdString());
    EXPECT_FALSE(updater->failed());
    EXPECT_EQ(updateFolders().size(), 1) << "the manual path keeps the verified copy";
}

TEST_F(UpdaterTest, AGoodReleaseInstallsTheAppFolder)
{
    // The installed copy, and the release of the next version.
    const QString installed = testing::makeFakeApp(temp.path() + QStringLiteral("/apps"), QStringLiteral("1.2.3"));
    testing::makeFakeApp(temp.path() + QStringLiteral("/next"), QStringLiteral("1.2.4"));
    const QString zip = temp.path() + QStringLiteral("/next.zip");
    ASSERT_TRUE(testing::zipFolder(temp.path() + QStringLiteral("/next"), zip));
    QFile file(zip);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray archive = file.readAll();

    QStringList started;
    bool exited = false;
    // The real installer with two callbacks replaced: the exit sets a flag, and the start records
    // the command and reports success without running it.
    auto linux = std::make_shared<LinuxInstaller>(
        installed + QStringLiteral("/bin/vimbozorli"), [&exited] { exited = true; },
        [&started](const QString &program, const QStringList &arguments) {
            started = QStringList{program} + arguments;
            return true;
        },
        nullptr);
    linux->setWait(5, 0.05);
    updater = std::make_unique<Updater>(QStringLiteral("1.2.3"), linux, platform, time, site, key.publicKey);
    // Set again because the updater was replaced and the fixture's redirection went with the old
    // one.
    updater->saveDownload = [this](const QByteArray &bytes) { return UpdateFolder::saveDownload(bytes, temp.path()); };
    serve(feed(entry(QStringLiteral("1.2.4"), archive)), archive);
    check(true);
    install();
    EXPECT_EQ(updater->message(), QStringLiteral("Installing. Vimbo Zorli will reopen…"));
    EXPECT_TRUE(exited);
    // The program and its ten arguments. The checks below and the script run later depend on these
    // positions.
    ASSERT_EQ(started.size(), 11);
    EXPECT_EQ(started[0], QStringLiteral("setsid"));
    EXPECT_EQ(started[1], QStringLiteral("/bin/sh"));
    EXPECT_EQ(started[4].section(QLatin1Char('/'), -1), QStringLiteral("Vimbo Zorli"));
    EXPECT_EQ(started[5], installed);

    // The app has exited by the time the script runs: an ended process stands for it.
    QProcess gone;
    gone.start(QStringLiteral("/bin/true"));
    ASSERT_TRUE(gone.waitForFinished());
    // Drops setsid and /bin/sh, so the script comes first and the process id it waits for second.
    // Run without setsid, the script stays a direct child whose end and exit code can be read.
    QStringList arguments = started.mid(2);
    // QProcess reports 0 once its process has ended, so the fallback number is used.
    arguments[1] = QString::number(gone.processId() ? gone.processId() : 999999);
    const QString record = temp.path() + QStringLiteral("/record");
    QProcess script;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Inherited by the script and by the app it reopens; the record file tells which version was
    // started.
    environment.insert(QStringLiteral("ZQ_FAKE_RECORD"), record);
    script.setProcessEnvironment(environment);
    script.start(QStringLiteral("/bin/sh"), arguments);
    ASSERT_TRUE(script.waitForFinished(20000));
    EXPECT_EQ(script.exitCode(), 0) << script.readAllStandardError().constData();
    // The reopened app runs on its own, so its record may appear after the script has ended.
    ASSERT_TRUE(testing::pumpUntil([&] { return QFileInfo(record).size() > 0; }, 10000));
    QFile recorded(record);
    recorded.open(QIODevice::ReadOnly);
    EXPECT_EQ(recorded.readAll(), "1.2.4\n");
    // Read through the original path, which shows that the new version took the old one's place.
    QFile release(installed + QStringLiteral("/release.json"));
    release.open(QIODevice::ReadOnly);
    EXPECT_EQ(QJsonDocument::fromJson(release.readAll()).object().value(QStringLiteral("version")).toString(),
              QStringLiteral("1.2.4"));
    EXPECT_TRUE(updateFolders().isEmpty()) << "the script removes the update folder after the swap";
    // The old copy is kept beside the new one, under a name that carries its version.
    const QStringList backups = QDir(temp.path() + QStringLiteral("/apps")).entryList({QStringLiteral("*.previous-*")}, QDir::Dirs);
    ASSERT_EQ(backups.size(), 1);
    EXPECT_TRUE(backups.first().startsWith(QStringLiteral("Vimbo Zorli.previous-1.2.3-")));
}

} // namespace
} // namespace zq
