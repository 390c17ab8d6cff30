// A downloaded update archive as the installer reads it: listed, then expanded into a scratch
// folder. Whatever it holds, nothing lands outside that folder, and what lands is only folders and
// plain files without set-id bits.

#include "fuzz/fuzz_support.h"
#include "zq_updater/archive_reader.h"
#include "zq_updater/update_exception.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <sys/stat.h>

using namespace zq;

namespace {

QTemporaryDir *scratch = nullptr;

QString root()
{
    return scratch->path() + QStringLiteral("/scratch");
}

void makeWritable(const QString &folder)
{
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    const QDir dir(folder);
    for (const QFileInfo &entry : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (entry.isDir() && !entry.isSymLink())
            makeWritable(entry.filePath());
    }
}

// Every entry under `folder`, by lstat, so a link is seen as a link.
void checkTree(const QString &folder)
{
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QString path = dir.filePath(name);
        struct stat info {};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
            std::abort();
        if (info.st_mode & (S_ISUID | S_ISGID))
            std::abort();
        if (S_ISDIR(info.st_mode))
            checkTree(path);
        else if (!S_ISREG(info.st_mode))
            std::abort(); // a link, a device, a fifo or a socket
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
    const QString folder = root();
    if (QDir(folder).exists()) {
        makeWritable(folder);
        QDir(folder).removeRecursively();
    }
    QDir().mkpath(folder);
    const QString archive = folder + QStringLiteral("/update.zip");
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
    const QString destination = folder + QStringLiteral("/out");
    try {
        ArchiveReader::extract(archive, destination);
    } catch (const UpdateException &) {
    }
    // Only the archive and the destination beside each other, and nothing beside the scratch folder.
    const QStringList outside = QDir(scratch->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (outside != QStringList{QStringLiteral("scratch")})
        std::abort();
    QStringList beside = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    beside.removeAll(QStringLiteral("update.zip"));
    beside.removeAll(QStringLiteral("out"));
    if (!beside.isEmpty())
        std::abort();
    checkTree(folder);
    return 0;
}
