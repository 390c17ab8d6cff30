// A downloaded update archive as the installer reads it: listed, then expanded into a scratch
// folder. Whatever it holds, nothing lands outside that folder, and what lands is only folders and
// plain files without set-id bits.

#include "fuzz/fuzz_support.h"
#include "zq_updater/archive_reader.h"
#include "zq_updater/update_exception.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zq;

namespace {

QTemporaryDir *scratch = nullptr;

QByteArray root()
{
    return QFile::encodeName(scratch->path()) + "/scratch";
}

// The names in a folder as the file system holds them: bytes, not necessarily UTF-8.
QList<QByteArray> namesIn(const QByteArray &folder)
{
    QList<QByteArray> names;
    if (DIR *dir = ::opendir(folder.constData())) {
        while (const dirent *entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..")
                names.append(name);
        }
        ::closedir(dir);
    }
    return names;
}

void removeTree(const QByteArray &path)
{
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0)
        return;
    if (S_ISDIR(info.st_mode)) {
        ::chmod(path.constData(), 0700);
        for (const QByteArray &name : namesIn(path))
            removeTree(path + '/' + name);
        ::rmdir(path.constData());
    } else {
        ::unlink(path.constData());
    }
}

// Every entry under `folder`, by lstat, so a link is seen as a link.
void checkTree(const QByteArray &folder)
{
    for (const QByteArray &name : namesIn(folder)) {
        const QByteArray path = folder + '/' + name;
        struct stat info {};
        if (::lstat(path.constData(), &info) != 0)
            std::abort();
        // A link, a device, a fifo or a socket, or a set-id bit.
        if ((info.st_mode & (S_ISUID | S_ISGID)) || !(S_ISDIR(info.st_mode) || S_ISREG(info.st_mode))) {
            std::fprintf(stderr, "update_archive: %s has mode %o\n", path.constData(), unsigned(info.st_mode));
            std::abort();
        }
        if (S_ISDIR(info.st_mode))
            checkTree(path);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::startApplication();
    const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/zq-fuzz-archive-XXXXXX")
                                                                    : QDir::tempPath() + QStringLiteral("/zq-fuzz-archive-XXXXXX");
    scratch = new QTemporaryDir(base);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray folder = root();
    removeTree(folder);
    if (::mkdir(folder.constData(), 0700) != 0)
        std::abort();
    const QString archive = QFile::decodeName(folder) + QStringLiteral("/update.zip");
    {
        QFile file(archive);
        if (!file.open(QIODevice::WriteOnly))
            std::abort();
        file.write(fuzz::bytesOf(data, size));
    }
    try {
        (void)ArchiveReader::list(archive);
    } catch (const UpdateException &) {
    }
    try {
        ArchiveReader::extract(archive, QFile::decodeName(folder) + QStringLiteral("/out"));
    } catch (const UpdateException &) {
    }
    // Only the archive and the destination beside each other, and nothing beside the scratch folder.
    if (namesIn(QFile::encodeName(scratch->path())) != QList<QByteArray>{"scratch"})
        std::abort();
    QList<QByteArray> beside = namesIn(folder);
    beside.removeAll("update.zip");
    beside.removeAll("out");
    if (!beside.isEmpty())
        std::abort();
    checkTree(folder);
    return 0;
}
