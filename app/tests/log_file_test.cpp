/*
 * Checks how log text becomes lines in a file, and what happens to that file and to Qt's message
 * handler around it. Apart from the pure formatting test, the tests write real files in a
 * temporary folder and read them back as lines or bytes. Qt has one message handler for the whole
 * process, so tests that swap it keep the earlier one and put it back. A log takes messages from
 * install() until it is destroyed, which is why some tests hold it in an inner block and look at
 * the file after that block.
 */
#include "app/app_log.h"
#include "app/log_file.h"
#include "app/shell/logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zq;

namespace {

// A file that cannot be opened gives an empty list, which the callers' size checks then catch.
// Skipping empty parts drops the piece after the final newline, so "a\nb\n" gives two lines, not
// three.
QStringList linesOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Local ISO 8601 with milliseconds and no zone suffix, a blank, then the text.
const QRegularExpression kLine(QStringLiteral(R"(^(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}) (.*)$)"));

} // namespace

TEST(LogFile, ALineIsTheLocalTimeABlankAndTheTextFoldedOntoOneLine)
{
    // One-digit values and 10 milliseconds show the padding: the last part must be written as
    // .010, not .10.
    const QDateTime at(QDate(2024, 3, 5), QTime(7, 8, 9, 10)); // local time
    struct Case {
        QString text;
        QString written;
    } cases[] = {
        {"Signed in", "Signed in"},
        {"first\nsecond", "first second"},
        {"first\r\n\r\nsecond\n", "first second "},
        {QString::fromUtf8("a\u2028b\vc\fd\u0085e\u2029f"), "a b c d e f"},
        {"", ""},
    };
    // A run of breaks folds into one blank: the four characters "\r\n\r\n" leave a single blank,
    // and a break at the end leaves one too. Empty text still yields the stamp and its blank.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const QRegularExpressionMatch match = kLine.match(LogFile::line(at, c.text));
        ASSERT_TRUE(match.hasMatch()) << LogFile::line(at, c.text).toStdString();
        EXPECT_EQ(match.captured(1), "2024-03-05T07:08:09.010");
        EXPECT_EQ(match.captured(2), c.written);
    }
    // Another zone's moment is written in local time.
    const QDateTime utc = at.toUTC();
    EXPECT_EQ(LogFile::line(utc, "x"), LogFile::line(at, "x"));
}

TEST(LogFile, QtMessagesBecomeLinesAndStillReachThePreviousHandler)
{
    // A message handler is a plain function pointer, so the lambda can capture nothing and needs a
    // static list. That list outlives the test, hence the clear in case the test runs again in the
    // same process.
    static QStringList before;
    before.clear();
    const QtMessageHandler original = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
        before.append(text);
    });
    QTemporaryDir dir;
    const QString path = dir.filePath("vimbozorli.log");
    {
        LogFile log(path);
        ASSERT_TRUE(log.install());
        qCInfo(zqApp, "Sync started");
        qCWarning(zqApp).noquote() << "Sync failed:\nCould not reach the connection service.";
    }
    // The log is destroyed by now, so this must reach the earlier handler without adding a third
    // line to the file.
    qCInfo(zqApp, "after the log ended");
    qInstallMessageHandler(original);

    const QStringList lines = linesOf(path);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(kLine.match(lines[0]).captured(2), "Sync started");
    EXPECT_EQ(kLine.match(lines[1]).captured(2), "Sync failed: Could not reach the connection service.");
    // The earlier handler gets the text with its newline intact; folding is for the file alone.
    EXPECT_EQ(before, (QStringList{"Sync started", "Sync failed:\nCould not reach the connection service.", "after the log ended"}));
}

TEST(LogFile, AtStartALogOverHalfAMebibyteMovesAsideAndAnyOlderOneGoes)
{
    struct Case {
        qint64 size;
        // A file of exactly kRotateBytes stays and is appended to; one byte more moves it aside.
        bool movesAside;
    } cases[] = {{LogFile::kRotateBytes, false}, {LogFile::kRotateBytes + 1, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        QTemporaryDir dir;
        const QString path = dir.filePath("vimbozorli.log");
        const QByteArray old(c.size, 'o');
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(old);
        file.close();
        QFile older(path + ".1");
        ASSERT_TRUE(older.open(QIODevice::WriteOnly));
        older.write("the oldest\n");
        older.close();

        const QtMessageHandler original = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        {
            LogFile log(path);
            ASSERT_TRUE(log.install());
            log.write("Started");
        }
        qInstallMessageHandler(original);

        QFile now(path), aside(path + ".1");
        ASSERT_TRUE(now.open(QIODevice::ReadOnly));
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        const QByteArray nowBytes = now.readAll();
        const QByteArray asideBytes = aside.readAll();
        if (c.movesAside) {
            EXPECT_EQ(asideBytes, old);
            // The old bytes hold no newline, so a count of one means the new file has just the
            // fresh line.
            EXPECT_EQ(nowBytes.count('\n'), 1);
            EXPECT_TRUE(nowBytes.endsWith(" Started\n"));
        } else {
            // Without a move, the older file keeps its content as well.
            EXPECT_EQ(asideBytes, "the oldest\n");
            EXPECT_TRUE(nowBytes.startsWith(old));
            EXPECT_TRUE(nowBytes.endsWith(" Started\n"));
        }
    }
}

TEST(LogFile, AFileThatCannotBeOpenedLeavesTheMessagesWhereTheyWentAndAMissingFolderIsMade)
{
    QTemporaryDir dir;
    QFile blocker(dir.filePath("data"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the log's folder should be
    blocker.close();
    // Installing a handler returns the one it replaces, so a null install that is undone at once
    // reads the current handler.
    const QtMessageHandler original = qInstallMessageHandler(nullptr);
    qInstallMessageHandler(original);
    LogFile log(dir.filePath("data/vimbozorli.log"));
    EXPECT_FALSE(log.install());
    EXPECT_EQ(qInstallMessageHandler(original), original);

    // A folder that is not there yet is made.
    LogFile made(dir.filePath("new/folder/vimbozorli.log"));
    ASSERT_TRUE(made.install());
    made.write("Started");
    // The log is still open here, so its line must already be readable through a second file
    // handle.
    EXPECT_EQ(linesOf(made.path()).size(), 1);
}

TEST(LogFile, ALogThatCannotMoveAsideGivesNoLog)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("vimbozorli.log");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(LogFile::kRotateBytes + 1, 'o'));
    file.close();
    // A folder with something in it where the older log goes: it can neither go nor be replaced.
    ASSERT_TRUE(QDir(dir.path()).mkpath("vimbozorli.log.1/kept"));
    const QtMessageHandler original = qInstallMessageHandler(nullptr);
    qInstallMessageHandler(original);
    LogFile log(path);
    EXPECT_FALSE(log.install());
    EXPECT_EQ(qInstallMessageHandler(original), original);
    // Writing after a failed install must do nothing; the unchanged size below shows it.
    log.write("lost");
    EXPECT_EQ(QFileInfo(path).size(), LogFile::kRotateBytes + 1);

    // The app's logger is then none, and the app runs without a log.
    QFile app(dir.filePath("vimbo.log"));
    ASSERT_TRUE(app.open(QIODevice::WriteOnly));
    app.write(QByteArray(LogFile::kRotateBytes + 1, 'o'));
    app.close();
    ASSERT_TRUE(QDir(dir.path()).mkpath("vimbo.log.1/kept"));
    // makeLogger gets the folder alone, so the blocked log set up above has its own name,
    // vimbo.log.
    EXPECT_FALSE(makeLogger(dir.path()));
    EXPECT_EQ(qInstallMessageHandler(original), original);
}
