/*
 * Stores a downloaded archive in a new folder of its own and later deletes that folder. Saving
 * hands back the path of the zip alone, so removal works backwards from it: the parent folder's
 * name must carry the shared prefix before anything is deleted. The zip must therefore lie
 * directly inside the folder made here.
 */
#include "zq_updater/update_folder.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace zq {

QString UpdateFolder::saveDownload(const QByteArray &bytes, const QString &temporaryRoot)
{
    const QString root = temporaryRoot.isEmpty() ? QDir::tempPath() : temporaryRoot;
    QByteArray pattern = QFile::encodeName(root + QLatin1Char('/') + QLatin1String(prefix) + QStringLiteral("XXXXXX"));
    // mkdtemp makes the folder 0700, under a name nobody else can have taken.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("the update folder could not be made");
    const QString folder = QFile::decodeName(pattern);
    const QByteArray zip = pattern + "/update.zip";
    const int fd = ::open(zip.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool written = fd >= 0;
    qsizetype done = 0;
    // A write may take fewer bytes than asked, so the loop goes on from `done`. An interrupted
    // call is retried; another error, or a count of zero, ends it as a failure.
    while (written && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        written = n > 0;
        done += written ? n : 0;
    }
    written = written && ::fsync(fd) == 0;
    if (fd >= 0)
        written = ::close(fd) == 0 && written;
    if (!written) {
        QDir(folder).removeRecursively();
        throw std::runtime_error("the download could not be saved");
    }
    return QFile::decodeName(zip);
}

void UpdateFolder::removeFor(const QString &zipPath)
{
    const QFileInfo folder(QFileInfo(zipPath).absolutePath());
    if (folder.fileName().startsWith(QLatin1String(prefix)) && folder.isDir() && !folder.isSymLink())
        QDir(folder.absoluteFilePath()).removeRecursively();
}

} // namespace zq
