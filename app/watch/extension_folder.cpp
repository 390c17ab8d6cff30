/*
 * Exports the shipped browser extension into a folder the user can reach. system() finds the
 * source and the two candidate places, target() picks the destination, and saveExtensionFolder()
 * first loads the whole source into memory and then writes it out file by file. Failures leave as
 * ZqFailure with a sentence for the user, so the helpers throw instead of returning codes.
 */
#include "app/watch/extension_folder.h"

#include "zq_api/failure.h"
#include "zq_core/assets.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <utility>

namespace zq {

namespace {

struct ShippedFile {
    QString relative;
    QByteArray bytes;
};

QString missing()
{
    return QStringLiteral("The extension is missing from this copy of Vimbo Zorli. Install the app again and retry.");
}

// Every file of the shipped folder with its bytes, in the order of their paths. Links are skipped:
// only what the app itself ships is copied.
QList<ShippedFile> shippedFiles(const QString &source)
{
    const QDir root(source);
    // An empty source means that system() did not find the manifest. QDir would take an empty path
    // for the working directory, so it is refused before the walk.
    if (source.isEmpty() || !root.exists())
        throw ZqFailure(missing());
    QStringList relatives;
    QDirIterator walk(source, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (walk.hasNext())
        relatives.append(root.relativeFilePath(walk.next()));
    // QDirIterator promises no order, so sorting makes the order of copying the same on each run.
    std::sort(relatives.begin(), relatives.end());
    if (relatives.isEmpty())
        throw ZqFailure(missing());
    QList<ShippedFile> files;
    for (const QString &relative : std::as_const(relatives)) {
        QFile file(root.filePath(relative));
        if (!file.open(QIODevice::ReadOnly))
            throw ZqFailure(missing());
        files.append(ShippedFile{relative, file.readAll()});
    }
    return files;
}

void makeFolder(const QString &path)
{
    if (!QDir().mkpath(path) || !QFileInfo(path).isDir())
        throw ZqFailure(QStringLiteral("Could not make the folder %1. Check that you may write there.").arg(QDir::toNativeSeparators(path)));
}

void write(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    // The chain stops at the first step that fails. An existing file is replaced only by commit();
    // without it QSaveFile drops its temporary file on destruction.
    const bool written = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
    if (!written)
        throw ZqFailure(QStringLiteral("Could not save %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
}

} // namespace

ExtensionFolder ExtensionFolder::system()
{
    ExtensionFolder places;
    const QString manifest = findAsset(QStringLiteral("extension/manifest.json"));
    if (!manifest.isEmpty())
        places.source = QFileInfo(manifest).absolutePath();
    places.downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    places.documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return places;
}

QString ExtensionFolder::target() const
{
    // With both places empty this would give a folder at the root of the drive, so
    // saveExtensionFolder() checks them first.
    const QString base = downloads.isEmpty() ? documents : downloads;
    return QDir::cleanPath(base + QLatin1Char('/') + folderName());
}

QCoro::Task<QString> saveExtensionFolder(ExtensionFolder places)
{
    // Everything is read before anything is written.
    const QList<ShippedFile> files = shippedFiles(places.source);
    if (places.downloads.isEmpty() && places.documents.isEmpty())
        throw ZqFailure(QStringLiteral("There is no Downloads or Documents folder to save the extension in."));
    const QString target = places.target();
    makeFolder(target);
    const QDir folder(target);
    for (const ShippedFile &file : files) {
        const QString path = folder.filePath(file.relative);
        // A file in a subfolder of the extension needs that subfolder before it can be opened for
        // writing.
        makeFolder(QFileInfo(path).absolutePath());
        write(path, file.bytes);
    }
    co_return target;
}

} // namespace zq
