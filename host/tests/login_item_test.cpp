#include "host/login_item.h"

#include <QFile>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using zq::LoginItem;

static QString readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// What a desktop does with an Exec value: undo the string escapes, then split the quoted argument.
static QString unquoteExec(QString value)
{
    QString unescaped;
    for (int i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            ++i;
            unescaped += value[i] == 's' ? QChar(' ') : value[i];
        } else {
            unescaped += value[i];
        }
    }
    unescaped.replace("%%", "%");
    if (!unescaped.startsWith('"') || !unescaped.endsWith('"'))
        return "<unquoted>";
    QString arg;
    for (int i = 1; i < unescaped.size() - 1; ++i) {
        if (unescaped[i] == '\\')
            ++i;
        arg += unescaped[i];
    }
    return arg;
}

TEST(LoginItem, ExecLineSurvivesAwkwardPaths)
{
    for (const QString path : {"/opt/Vimbo Zorli/vimbozorli", R"(/home/a "b"/$HOME/`x`/c\d/100%/vz)"})
        EXPECT_EQ(unquoteExec(LoginItem::execLine(path)), path) << path.toStdString();
}

TEST(LoginItem, SetCreatesAndRemovesTheAutostartEntry)
{
    QTemporaryDir dir;
    LoginItem item(dir.filePath("config/autostart"), "/opt/Vimbo Zorli/vimbozorli");
    ASSERT_TRUE(item.set(true));
    const QString entry = readAll(item.entryPath());
    EXPECT_TRUE(entry.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(entry.contains("\nExec=\"/opt/Vimbo Zorli/vimbozorli\"\n"));
    EXPECT_TRUE(item.isSet());
    ASSERT_TRUE(item.set(false));
    EXPECT_FALSE(item.isSet());
    EXPECT_TRUE(item.set(false)); // already gone is what was asked
}

TEST(LoginItem, AFolderThatCannotTakeTheEntryAnswersTheTruth)
{
    // Made so that even root cannot write: the folder's path is taken by a file, and the entry's
    // path by a folder that is not empty.
    QTemporaryDir dir;
    const QString blocked = dir.filePath("autostart");
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_FALSE(LoginItem(blocked, "/usr/bin/vimbozorli").set(true));

    LoginItem item(dir.filePath("other"), "/usr/bin/vimbozorli");
    ASSERT_TRUE(QDir().mkpath(item.entryPath() + "/inside"));
    EXPECT_FALSE(item.set(false));
    EXPECT_FALSE(item.set(true));
}

TEST(LoginItem, APathWithALineBreakIsRefused)
{
    QTemporaryDir dir;
    LoginItem item(dir.filePath("autostart"), "/tmp/x\nExec=evil");
    EXPECT_FALSE(item.set(true));
    EXPECT_FALSE(item.isSet());
}
