// The library of earlier picture avatars on this computer: folders under ai_library, listed newest
// first, and relay data that never names a path outside it.

#include "app/studio/avatar_library.h"
#include "zq_testing/run_task.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zq;
using namespace zq::testing;

namespace {

// The library asks for its folder and its clock through callbacks, so a test moves time by
// changing now. The base folder is declared first and therefore outlives the library that works in
// it.
class AvatarLibraryTest : public ::testing::Test {
protected:
    QTemporaryDir base;
    qint64 now = 1'700'000'000'000;
    AvatarLibrary library{[this] { return base.path(); }, [this] { return now; }};
    int notified = 0;

    void SetUp() override { QObject::connect(&library, &AvatarLibrary::changed, [this] { ++notified; }); }

    // Takes any path below ai_library, so callers also pass a code with a set folder behind it.
    QString userFolder(const QString &code) const { return base.filePath("ai_library/" + code); }
    // Keeps the order of entries(), so comparing the result also checks that the newest comes
    // first.
    QStringList ids() const
    {
        QStringList out;
        for (const SavedAvatar &saved : library.entries())
            out.append(saved.id());
        return out;
    }
    // Every file under the base folder, relative to it.
    QStringList everyFile() const
    {
        QStringList files;
        QDirIterator it(base.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(QDir(base.path()).relativeFilePath(it.next()));
        // QDirIterator promises no order; sorting makes the list comparable.
        files.sort();
        return files;
    }
    void write(const QString &path, const QByteArray &bytes)
    {
        // Opening a file for writing does not create missing folders.
        QDir().mkpath(QFileInfo(base.filePath(path)).absolutePath());
        QFile file(base.filePath(path));
        // ASSERT_TRUE returns from the function it stands in, so this helper has to be void.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
};

} // namespace

TEST_F(AvatarLibraryTest, ListsTheSetsOfOneUserNewestFirst)
{
    runTask(library.load("abc"));
    EXPECT_TRUE(library.entries().isEmpty()); // no folder yet
    // A load that finds nothing still notifies once.
    EXPECT_EQ(notified, 1);

    // Written as 100, 300, 200, so the expected order cannot come from the order of creation.
    write("ai_library/ABC/1700000000100/main.png", "one");
    write("ai_library/ABC/1700000000300/main.png", "three");
    write("ai_library/ABC/1700000000300/wave.png", "wave");
    write("ai_library/ABC/1700000000300/notes.txt", "ignored");
    write("ai_library/ABC/1700000000200/wave.png", "no main: not a set, and left alone");
    write("ai_library/ABC/stray.png", "not a folder");
    write("ai_library/XYZ/1700000000999/main.png", "someone else");
    runTask(library.load("abc")); // the code is upper-cased for its folder
    EXPECT_EQ(ids(), (QStringList{"1700000000300", "1700000000100"}));
    // The text file in the set's folder is left out, and each key is a file name without its
    // ending.
    EXPECT_EQ(library.entries().first().files.keys(), (QStringList{"main", "wave"}));
    EXPECT_EQ(runTask(library.read(library.entries().first())),
              (QMap<QString, QByteArray>{{"main", "three"}, {"wave", "wave"}}));
    EXPECT_TRUE(QFile::exists(userFolder("ABC/1700000000200/wave.png")));

    // Two loads for different users: the second user's sets stay.
    runTask(library.load("ABC"));
    runTask(library.load("xyz"));
    // The owner stays as it was passed in; only the folder name is upper-cased.
    EXPECT_EQ(library.owner(), "xyz");
    EXPECT_EQ(ids(), (QStringList{"1700000000999"}));
}

TEST_F(AvatarLibraryTest, AddsANewSetOnlyForANewMainPicture)
{
    runTask(library.add("abc", {{"wave", "w"}})); // no main: nothing
    EXPECT_TRUE(everyFile().isEmpty());

    runTask(library.add("abc", {{"main", "picture"}, {"wave", "w"}}));
    EXPECT_EQ(ids(), (QStringList{"1700000000000"}));
    // If the repeated picture were stored, it would show up as 1700000000005. That id stays free
    // for the changed picture added next.
    now += 5;
    runTask(library.add("ABC", {{"main", "picture"}})); // the same bytes: kept already
    EXPECT_EQ(ids(), (QStringList{"1700000000000"}));
    // Both texts have seven bytes, so comparing sizes alone would take them for the same picture.
    runTask(library.add("abc", {{"main", "picturf"}})); // one byte differs: a new set, first
    EXPECT_EQ(ids(), (QStringList{"1700000000005", "1700000000000"}));

    // Two adds at one clock reading keep both sets.
    runTask(library.add("abc", {{"main", "first"}}));
    // The clock still reads 1700000000005, which is taken, so the first add gets an id ending in 6
    // and the second one ending in 7.
    runTask(library.add("abc", {{"main", "second"}}));
    EXPECT_EQ(ids(), (QStringList{"1700000000007", "1700000000006", "1700000000005", "1700000000000"}));
    EXPECT_EQ(runTask(library.read(library.entries().at(0))).value("main"), "second");
    EXPECT_EQ(runTask(library.read(library.entries().at(1))).value("main"), "first");
}

TEST_F(AvatarLibraryTest, RelayDataNeverNamesAPathOutsideTheLibrary)
{
    // The letter a is fine in a code, as "abc" shows, so the run of 65 is refused for its length.
    for (const QString &code : {QString("../x"), QString("a/b"), QString(".."), QString(""), QString("x y"),
                                QString("/etc"), QString("a\\b"), QString(65, 'a'), QString("ÄBC")}) {
        runTask(library.add(code, {{"main", "p"}}));
        runTask(library.load(code));
        EXPECT_TRUE(library.entries().isEmpty()) << code.toStdString();
    }
    EXPECT_TRUE(everyFile().isEmpty());
    // everyFile lists no folders, so an empty ai_library needs its own check.
    EXPECT_FALSE(QDir(base.filePath("ai_library")).exists());

    // Picture names are judged one by one: the two with a slash are dropped, while main and hug
    // are still saved. Underscore, digit and hyphen are allowed in a code.
    runTask(library.add("user_1-A", {{"main", "p"}, {"../../evil", "x"}, {"a/b", "y"}, {"hug", "h"}}));
    EXPECT_EQ(everyFile(), (QStringList{"ai_library/USER_1-A/1700000000000/hug.png", "ai_library/USER_1-A/1700000000000/main.png"}));

    // A set handed in from elsewhere is never deleted.
    write("elsewhere/1700000000000/main.png", "precious");
    // Built by hand with a folder name like a real set's, so only its place outside ai_library
    // tells it apart.
    runTask(library.remove(SavedAvatar{base.filePath("elsewhere/1700000000000"), {{"main", base.filePath("elsewhere/1700000000000/main.png")}}}));
    EXPECT_TRUE(QFile::exists(base.filePath("elsewhere/1700000000000/main.png")));
}

TEST_F(AvatarLibraryTest, RemovingTheOnlySetLeavesAnEmptyListAndNotifies)
{
    runTask(library.add("abc", {{"main", "p"}}));
    ASSERT_EQ(library.entries().size(), 1);
    // Taken after the add, so only notifications from the removal count.
    const int before = notified;
    runTask(library.remove(library.entries().first()));
    EXPECT_TRUE(library.entries().isEmpty());
    EXPECT_GT(notified, before);
    EXPECT_FALSE(QDir(userFolder("ABC/1700000000000")).exists());
}

TEST_F(AvatarLibraryTest, AFileThatCannotBeReadReachesTheCallerAndTheListStays)
{
    runTask(library.add("abc", {{"main", "p"}}));
    // A copy, so it can still be compared with the list after the failures below.
    const SavedAvatar saved = library.entries().first();
    QFile::remove(saved.files.value("main"));
    EXPECT_THROW(runTask(library.read(saved)), AvatarLibraryError);
    // Finding out whether a main picture is new means reading the stored ones, so add meets the
    // same missing file.
    EXPECT_THROW(runTask(library.add("abc", {{"main", "q"}})), AvatarLibraryError);
    EXPECT_EQ(library.entries(), QList<SavedAvatar>{saved});
}
