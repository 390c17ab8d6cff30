/*
 * Lists or unpacks an archive with libarchive and throws at the first thing it does not accept.
 * walk() drives both jobs: it reads each header, passes it through check() and hands the result to
 * a visitor that collects the name or writes the entry. extract() walks the archive twice, first
 * through list() and then to write. On disk, openFolder() and writeFile() work relative to open
 * folder descriptors, one path part at a time, instead of using full paths. Declared sizes are
 * summed in walk(), while writeFile() counts the bytes that really come out.
 */
#include "zq_updater/archive_reader.h"

#include "zq_updater/release.h"
#include "zq_updater/update_exception.h"

#include <QFile>
#include <QSet>
#include <QStringList>

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace zq {

namespace {

QString invalidPaths()
{
    return QStringLiteral("The update archive has invalid paths.");
}

QString failedVerification()
{
    return QStringLiteral("The update package failed verification.");
}

[[noreturn]] void refuse(const QString &message)
{
    throw UpdateException(message);
}

// Frees the reader also when refuse() throws in the middle of a walk.
struct ArchiveCloser {
    void operator()(archive *reader) const { archive_read_free(reader); }
};

// Owns a descriptor and closes it on every way out, exceptions included. Copying is disabled
// because two owners would close the same number twice.
struct Fd {
    int fd = -1;
    explicit Fd(int value) : fd(value) {}
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// The parts of an entry's name, after the checks on names and kinds.
struct Checked {
    QStringList parts;
    bool folder = false;
    mode_t mode = 0;
    qint64 declared = 0;
};

// Here index counts from 0 and total is the declared size of the entries before this one. With a
// limit of 20000, index 19999 is the last one accepted.
Checked check(archive_entry *entry, int index, qint64 total)
{
    if (index >= ArchiveReader::entryLimit)
        refuse(failedVerification());
    const char *utf8 = archive_entry_pathname_utf8(entry);
    // A name that libarchive cannot give as UTF-8 arrives as null, becomes empty and is refused
    // below.
    const QString name = utf8 ? QString::fromUtf8(utf8) : QString();
    if (name.isEmpty() || name.contains(QLatin1Char('\n')) || name.contains(QLatin1Char('\r'))
        || name.contains(QChar(0)) || !Release::safePaths(name))
        refuse(invalidPaths());
    // A hard link in a tar can carry the type of a regular file, so the link fields are checked as
    // well as the type.
    if (archive_entry_hardlink(entry) || archive_entry_symlink(entry) || archive_entry_filetype(entry) == AE_IFLNK)
        refuse(invalidPaths());
    Checked checked;
    QString trimmed = name;
    // Folder names often end in a slash: "bin/" becomes "bin". Only one slash is dropped, so
    // "bin//" would still leave an empty part, which is refused.
    if (trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    checked.parts = trimmed.split(QLatin1Char('/'));
    for (const QString &part : checked.parts) {
        if (part.isEmpty() || part == QStringLiteral(".") || part == QStringLiteral(".."))
            refuse(invalidPaths());
    }
    const auto type = archive_entry_filetype(entry);
    if (type != AE_IFDIR && type != AE_IFREG)
        refuse(failedVerification());
    checked.folder = type == AE_IFDIR;
    checked.mode = archive_entry_perm(entry);
    if (archive_entry_mode(entry) & (S_ISUID | S_ISGID))
        refuse(failedVerification());
    // An entry without a stated size counts as 0 here; its real bytes are still limited in
    // writeFile().
    checked.declared = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : 0;
    // Comparing with the room left avoids a sum that could overflow. After 500 MiB of the 512 MiB
    // limit, an entry declaring more than 12 MiB is refused.
    if (checked.declared < 0 || checked.declared > ArchiveReader::sizeLimit - total)
        refuse(failedVerification());
    return checked;
}

// Calls `visit` for each entry once it passed the checks; the reader is positioned at its data.
void walk(const QString &archivePath, const std::function<void(archive *, const Checked &)> &visit)
{
    std::unique_ptr<archive, ArchiveCloser> reader(archive_read_new());
    if (!reader)
        refuse(failedVerification());
    archive_read_support_format_zip(reader.get());
    archive_read_support_format_tar(reader.get());
    if (archive_read_open_filename(reader.get(), QFile::encodeName(archivePath).constData(), 64 * 1024) != ARCHIVE_OK)
        refuse(failedVerification());
    qint64 total = 0;
    int index = 0;
    QSet<QString> files;
    for (;;) {
        archive_entry *entry = nullptr;
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        // libarchive's codes fall as they get worse, so a warning passes and only a failed or
        // fatal result stops the walk.
        if (status < ARCHIVE_WARN)
            refuse(failedVerification());
        const Checked checked = check(entry, index++, total);
        total += checked.declared;
        // A second entry of the same name would have to overwrite the first.
        const QString name = checked.parts.join(QLatin1Char('/'));
        // Folder names are in the set too, so a file named like an earlier folder is refused. A
        // folder may repeat, since openFolder() accepts one that exists.
        if (!checked.folder && files.contains(name))
            refuse(failedVerification());
        files.insert(name);
        visit(reader.get(), checked);
    }
    if (index == 0)
        refuse(invalidPaths());
}

// Opens (and makes, when missing) each folder of `parts` below `root`, never following a link.
int openFolder(int root, const QStringList &parts, qsizetype count)
{
    // Works on a duplicate because each step closes the folder it leaves, and root must stay open
    // for later entries. With a count of 0 the duplicate itself is returned; the caller closes the
    // result.
    int current = ::dup(root);
    for (qsizetype i = 0; i < count && current >= 0; ++i) {
        const QByteArray part = QFile::encodeName(parts[i]);
        int next = ::openat(current, part.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // Only a missing name leads to a new folder. If a file or a link has that name, the open
        // fails with another error and the entry is refused.
        if (next < 0 && errno == ENOENT && ::mkdirat(current, part.constData(), 0700) == 0)
            next = ::openat(current, part.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(current);
        current = next;
    }
    if (current < 0)
        refuse(failedVerification());
    return current;
}

void writeFile(archive *reader, int folder, const QString &leaf, mode_t mode, qint64 &total)
{
    // O_EXCL makes the open fail if the name already exists. The file stays private to its owner
    // until its final mode is set at the end.
    const Fd file(::openat(folder, QFile::encodeName(leaf).constData(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.fd < 0)
        refuse(failedVerification());
    for (;;) {
        const void *block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        const int status = archive_read_data_block(reader, &block, &size, &offset);
        if (status == ARCHIVE_EOF)
            break;
        if (status < ARCHIVE_WARN)
            refuse(failedVerification());
        // The counter belongs to extract() and runs across all files, so the limit holds for the
        // whole archive whatever the headers declared.
        total += static_cast<qint64>(size);
        if (total > ArchiveReader::sizeLimit)
            refuse(failedVerification());
        // Blocks of a sparse file can leave gaps between them, so each is written at its own
        // offset.
        if (::lseek(file.fd, offset, SEEK_SET) < 0)
            refuse(failedVerification());
        const auto *bytes = static_cast<const char *>(block);
        while (size > 0) {
            // A write may take only part of the block, so the loop moves on by what was written;
            // an interrupted call is repeated.
            const ssize_t n = ::write(file.fd, bytes, size);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                refuse(failedVerification());
            bytes += n;
            size -= static_cast<size_t>(n);
        }
    }
    // Drops write access for group and others and keeps the owner's read and write: 0777 becomes
    // 0755, and 0444 becomes 0644. Unlike the mode given to openat(), this one is not narrowed by
    // the umask.
    if (::fchmod(file.fd, (mode & 0755) | 0600) != 0)
        refuse(failedVerification());
}

} // namespace

QStringList ArchiveReader::list(const QString &archivePath)
{
    QStringList names;
    walk(archivePath, [&names](archive *, const Checked &checked) { names << checked.parts.join(QLatin1Char('/')); });
    return names;
}

void ArchiveReader::extract(const QString &archivePath, const QString &destination)
{
    // Every entry is checked before anything is written.
    list(archivePath);
    const QByteArray path = QFile::encodeName(destination);
    // mkdir() fails on an existing path, so unpacking starts in a folder made by this call.
    if (::mkdir(path.constData(), 0700) != 0)
        refuse(failedVerification());
    const Fd root(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (root.fd < 0)
        refuse(failedVerification());
    qint64 total = 0;
    walk(archivePath, [&root, &total](archive *reader, const Checked &checked) {
        // For the file "bin/app" only "bin" is opened as a folder; for a folder entry "bin/lib"
        // both parts are.
        const qsizetype parents = checked.folder ? checked.parts.size() : checked.parts.size() - 1;
        const Fd folder(openFolder(root.fd, checked.parts, parents));
        // The owner keeps full access, so later entries can still be created inside: 0555 becomes
        // 0755.
        if (checked.folder)
            ::fchmod(folder.fd, (checked.mode & 0755) | 0700);
        else
            writeFile(reader, folder.fd, checked.parts.last(), checked.mode, total);
    });
}

} // namespace zq
