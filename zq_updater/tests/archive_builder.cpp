/*
 * Creates archives and fake app folders for the updater tests. writeArchive() passes a list of
 * entries to libarchive as given, without judging names, link targets or modes, so a test can
 * describe an archive that an extractor ought to refuse. makeFakeApp() lays out a small installed
 * app on disk, and zipFolder() reads such a tree back into entries and sends them through
 * writeArchive().
 */
#include "archive_builder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace zq::testing {

bool writeArchive(const QString &path, const QList<ArchiveEntry> &entries, ArchiveFormat format)
{
    // The deleter frees the writer on the early returns as well, and each entry below is held the
    // same way.
    std::unique_ptr<archive, decltype(&archive_write_free)> writer(archive_write_new(), &archive_write_free);
    if (format == ArchiveFormat::zip) {
        archive_write_set_format_zip(writer.get());
        // The lowest deflate level keeps very large test entries quick to write.
        archive_write_set_options(writer.get(), "zip:compression-level=1");
    } else {
        // This is a tar variant that adds pax headers only where the plain format can't hold a
        // value.
        archive_write_set_format_pax_restricted(writer.get());
    }
    if (archive_write_open_filename(writer.get(), QFile::encodeName(path).constData()) != ARCHIVE_OK)
        return false;
    for (const ArchiveEntry &item : entries) {
        std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), &archive_entry_free);
        archive_entry_set_pathname_utf8(entry.get(), item.name.toUtf8().constData());
        // The mask keeps the set-uid and set-gid bits along with the permissions, so 04755 arrives
        // in the archive whole.
        archive_entry_set_perm(entry.get(), item.mode & 07777);
        qint64 size = 0;
        switch (item.kind) {
        case ArchiveEntry::Kind::file:
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            // The size has to be known before the header is written, and a positive zeroes count
            // takes precedence over data.
            size = item.zeroes > 0 ? item.zeroes : item.data.size();
            break;
        case ArchiveEntry::Kind::folder:
            archive_entry_set_filetype(entry.get(), AE_IFDIR);
            break;
        case ArchiveEntry::Kind::symlink:
            archive_entry_set_filetype(entry.get(), AE_IFLNK);
            archive_entry_set_symlink_utf8(entry.get(), item.target.toUtf8().constData());
            break;
        case ArchiveEntry::Kind::hardlink:
            // A hard link is a regular entry that names an earlier one, so its size stays 0 and it
            // carries no bytes of its own.
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            archive_entry_set_hardlink_utf8(entry.get(), item.target.toUtf8().constData());
            break;
        case ArchiveEntry::Kind::device:
            archive_entry_set_filetype(entry.get(), AE_IFCHR);
            // This only describes a device inside the archive; no node is created on disk, so the
            // tests need no special rights.
            archive_entry_set_rdev(entry.get(), makedev(1, 3));
            break;
        case ArchiveEntry::Kind::fifo:
            archive_entry_set_filetype(entry.get(), AE_IFIFO);
            break;
        }
        archive_entry_set_size(entry.get(), size);
        // libarchive's codes get lower as they get worse, so a warning still passes and only a
        // failed or fatal header stops the archive.
        if (archive_write_header(writer.get(), entry.get()) < ARCHIVE_WARN)
            return false;
        if (item.zeroes > 0) {
            const QByteArray chunk(1 << 20, '\0');
            // Writing in chunks of 1 MiB avoids holding the whole entry in memory. For 2 MiB and
            // one byte it writes two full chunks and then a single byte.
            for (qint64 left = item.zeroes; left > 0; left -= chunk.size()) {
                const qint64 n = std::min<qint64>(left, chunk.size());
                if (archive_write_data(writer.get(), chunk.constData(), static_cast<size_t>(n)) != n)
                    return false;
            }
        } else if (!item.data.isEmpty()) {
            archive_write_data(writer.get(), item.data.constData(), static_cast<size_t>(item.data.size()));
        }
    }
    // Closing writes the archive's end records, so the file isn't complete until this succeeds.
    return archive_write_close(writer.get()) == ARCHIVE_OK;
}

// With its two subfolders and three files the app folder makes six archive entries once zipped
// from its parent. The version appears in release.json, in the library text and in the program's
// output, so a test can tell which copy it is looking at.
QString makeFakeApp(const QString &parent, const QString &version, const QString &name, const QString &id)
{
    const QString app = parent + QLatin1Char('/') + name;
    QDir().mkpath(app + QStringLiteral("/bin"));
    QDir().mkpath(app + QStringLiteral("/lib"));
    QFile release(app + QStringLiteral("/release.json"));
    release.open(QIODevice::WriteOnly);
    release.write(QStringLiteral("{\"id\": \"%1\", \"version\": \"%2\"}").arg(id, version).toUtf8());
    release.close();
    QFile lib(app + QStringLiteral("/lib/libApp.so"));
    lib.open(QIODevice::WriteOnly);
    lib.write("library " + version.toUtf8());
    lib.close();
    const QString program = app + QStringLiteral("/bin/vimbozorli");
    QFile binary(program);
    binary.open(QIODevice::WriteOnly);
    // The variable is expanded when the program runs, not here, so whoever starts it chooses the
    // record file through the environment.
    binary.write("#!/bin/sh\necho \"" + version.toUtf8() + "\" >> \"$ZQ_FAKE_RECORD\"\n");
    binary.close();
    // The result is mode 0755. A newly created file has no execute bits, and the program couldn't
    // be started without them.
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                       | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    return app;
}

bool zipFolder(const QString &root, const QString &zipPath)
{
    QList<ArchiveEntry> entries;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    QStringList paths;
    while (it.hasNext())
        paths << it.next();
    // Sorting puts a folder ahead of its contents, because a path sorts before any longer path
    // that begins with it.
    paths.sort();
    for (const QString &path : paths) {
        const QFileInfo info(path);
        ArchiveEntry entry;
        entry.name = QDir(root).relativeFilePath(path);
        struct stat st {};
        ::lstat(QFile::encodeName(path).constData(), &st);
        // The mode is read from disk so that the program's execute bits survive the round trip;
        // special bits are dropped.
        entry.mode = st.st_mode & 0777;
        if (info.isDir()) {
            entry.kind = ArchiveEntry::Kind::folder;
            entry.name += QLatin1Char('/');
        } else {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            entry.data = file.readAll();
        }
        entries << entry;
    }
    return writeArchive(zipPath, entries);
}

} // namespace zq::testing
