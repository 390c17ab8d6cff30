/*
 * Tests extraction with libarchive-built input, both refused and accepted. The first test runs a
 * table of archives, comparing the refusal text and then looking for traces on disk: marker files
 * keep their content, the destination doesn't exist, and the folder above holds nothing new. The
 * second zips a fake app and checks that its contents and modes come through.
 */
#include "archive_builder.h"

#include "zq_updater/archive_reader.h"
#include "zq_updater/update_exception.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace zq {
namespace {

using testing::ArchiveEntry;
using testing::ArchiveFormat;
using Kind = ArchiveEntry::Kind;

// The table below expects this text for bad names, links and an empty archive, and the other one
// for special file types, set-id bits, limits and duplicates.
const QString invalidPaths = QStringLiteral("The update archive has invalid paths.");
const QString failedVerification = QStringLiteral("The update package failed verification.");

QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// What extracting gives: "" when it went through, else the refusal's text.
QString extractAndRefusal(const QString &zip, const QString &destination)
{
    // Only UpdateException is turned into text. Another exception type escapes and fails the test,
    // so it can't pass for a proper refusal.
    try {
        ArchiveReader::extract(zip, destination);
        return {};
    } catch (const UpdateException &failure) {
        return failure.message();
    }
}

// The name is printed with a failed check, since the cases share one loop.
struct HostileCase {
    const char *name;
    QList<ArchiveEntry> entries;
    ArchiveFormat format;
    QString refusal;
};

TEST(ArchiveReader, RefusesHostileArchivesAndWritesNothingOutside)
{
    QTemporaryDir root;
    const QString folder = root.path() + QStringLiteral("/zq-update-test");
    ASSERT_TRUE(QDir().mkpath(folder));
    // These are the places an escape would hit. Seen from expanded, ../x and a/../../x both lead
    // to the x in the inner folder, while up/x through the link leads to the one in the root.
    const QStringList sentinels{root.path() + QStringLiteral("/x"), folder + QStringLiteral("/x")};

    QList<ArchiveEntry> many;
    // Counting from 0 up to and including the limit gives exactly one entry too many.
    for (int i = 0; i <= ArchiveReader::entryLimit; ++i)
        many << ArchiveEntry{QStringLiteral("f%1").arg(i), Kind::file, "x"};

    // Each case carries its format because some entries need a particular one: the tar cases keep
    // raw names, hard links and special files as they were described. The size and count cases
    // take their numbers from ArchiveReader's limits, so they follow a change there.
    const QList<HostileCase> cases{
        {"parent part", {{QStringLiteral("../x"), Kind::file, "evil"}}, ArchiveFormat::zip, invalidPaths},
        {"two parents", {{QStringLiteral("a/../../x"), Kind::file, "evil"}}, ArchiveFormat::zip, invalidPaths},
        {"absolute", {{QStringLiteral("/x"), Kind::file, "evil"}}, ArchiveFormat::tar, invalidPaths},
        // libarchive's zip reader turns a backslash into "/" before any check sees the name, so the raw
        // name is tried in a tar.
        {"backslash", {{QStringLiteral("a\\b"), Kind::file, "evil"}}, ArchiveFormat::tar, invalidPaths},
        {"drive letter", {{QStringLiteral("C:x"), Kind::file, "evil"}}, ArchiveFormat::zip, invalidPaths},
        {"empty archive", {}, ArchiveFormat::zip, invalidPaths},
        {"link to the root", {{QStringLiteral("root"), Kind::symlink, {}, 0777, QStringLiteral("/")}}, ArchiveFormat::zip,
         invalidPaths},
        {"a file through a link",
         {{QStringLiteral("up"), Kind::symlink, {}, 0777, root.path()}, {QStringLiteral("up/x"), Kind::file, "evil"}},
         ArchiveFormat::zip, invalidPaths},
        {"hard link",
         {{QStringLiteral("a"), Kind::file, "a"}, {QStringLiteral("b"), Kind::hardlink, {}, 0644, QStringLiteral("a")}},
         ArchiveFormat::tar, invalidPaths},
        {"device node", {{QStringLiteral("null"), Kind::device}}, ArchiveFormat::tar, failedVerification},
        {"fifo", {{QStringLiteral("pipe"), Kind::fifo}}, ArchiveFormat::tar, failedVerification},
        {"set-uid file", {{QStringLiteral("bin/run"), Kind::file, "#!/bin/sh\n", 04755}}, ArchiveFormat::tar,
         failedVerification},
        {"set-gid file", {{QStringLiteral("bin/run"), Kind::file, "#!/bin/sh\n", 02755}}, ArchiveFormat::zip,
         failedVerification},
        {"20,001 entries", many, ArchiveFormat::zip, failedVerification},
        {"one entry past 512 MiB",
         {{QStringLiteral("big"), Kind::file, {}, 0644, {}, ArchiveReader::sizeLimit + 1}}, ArchiveFormat::zip,
         failedVerification},
        {"the same file twice", {{QStringLiteral("a"), Kind::file, "1"}, {QStringLiteral("a"), Kind::file, "2"}},
         ArchiveFormat::zip, failedVerification},
    };
    int index = 0;
    for (const HostileCase &c : cases) {
        // The markers are rewritten for each case, so damage done by one archive isn't reported
        // again for the next.
        for (const QString &sentinel : sentinels) {
            QFile file(sentinel);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("keep");
        }
        const QString zip = folder + QStringLiteral("/update-%1.zip").arg(index++);
        ASSERT_TRUE(testing::writeArchive(zip, c.entries, c.format)) << c.name;
        const QString expanded = folder + QStringLiteral("/expanded");
        // A folder left by an earlier failing case would change this result, because extraction
        // refuses a destination that exists.
        QDir(expanded).removeRecursively();
        // The second call sits in the failure message, which gtest evaluates only when the
        // comparison fails; it then runs against whatever the first call left behind.
        EXPECT_EQ(extractAndRefusal(zip, expanded), c.refusal) << c.name << " gave: " << extractAndRefusal(zip, expanded).toStdString();
        for (const QString &sentinel : sentinels)
            EXPECT_EQ(readText(sentinel), QStringLiteral("keep")) << c.name;
        // Checked whole before a single entry is written.
        EXPECT_FALSE(QFileInfo::exists(expanded)) << c.name;
        // The archive has to go before the listing below, which expects the outer folder to hold
        // just the marker and the inner folder.
        QFile::remove(zip);
        EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList({QStringLiteral("x"), QStringLiteral("zq-update-test")}))
            << c.name;
    }
}

TEST(ArchiveReader, ExpandsAnAppFolderWithItsModes)
{
    QTemporaryDir root;
    const QString app = testing::makeFakeApp(root.path() + QStringLiteral("/source"), QStringLiteral("1.2.4"));
    const QString zip = root.path() + QStringLiteral("/update.zip");
    ASSERT_TRUE(testing::zipFolder(root.path() + QStringLiteral("/source"), zip));
    // The six are the app folder, bin, lib and the three files, so folders are listed as entries
    // too.
    EXPECT_EQ(ArchiveReader::list(zip).size(), 6);

    const QString expanded = root.path() + QStringLiteral("/expanded");
    EXPECT_EQ(extractAndRefusal(zip, expanded), QString());
    // The mask joins three permission bits, and the check fails if even one of them is set on the
    // destination.
    EXPECT_FALSE(QFile::permissions(expanded) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther)) << "private";
    const QFileInfo program(expanded + QStringLiteral("/Vimbo Zorli/bin/vimbozorli"));
    EXPECT_TRUE(program.isFile());
    // The execute bit travelled from disk through the zip's stored mode and back, which the
    // installed program depends on to start.
    EXPECT_TRUE(program.isExecutable());
    EXPECT_EQ(readText(expanded + QStringLiteral("/Vimbo Zorli/lib/libApp.so")), QStringLiteral("library 1.2.4"));
    // The first extraction left the folder in place, so the same valid archive must now be
    // refused.
    EXPECT_NE(extractAndRefusal(zip, expanded), QString()) << "never into an existing folder";
}

} // namespace
} // namespace zq
