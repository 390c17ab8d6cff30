#pragma once

// Builds release archives for tests with libarchive, hostile ones included.

#include <QByteArray>
#include <QList>
#include <QString>

#include <sys/types.h>

#include <utility>

namespace zq::testing {

struct ArchiveEntry {
    enum class Kind { file, folder, symlink, hardlink, device, fifo };
    ArchiveEntry(QString name = {}, Kind kind = Kind::file, QByteArray data = {}, mode_t mode = 0644, QString target = {},
                 qint64 zeroes = 0)
        : name(std::move(name)), kind(kind), data(std::move(data)), mode(mode), target(std::move(target)), zeroes(zeroes)
    {
    }
    QString name;
    Kind kind;
    QByteArray data;
    mode_t mode;
    QString target; // of a link
    qint64 zeroes;  // a file of this many zero bytes instead of `data`
};

enum class ArchiveFormat { zip, tar };

// Writes the entries in order; true when libarchive took them all.
bool writeArchive(const QString &path, const QList<ArchiveEntry> &entries, ArchiveFormat format = ArchiveFormat::zip);

// A fake installed app folder: "<parent>/<name>/release.json" with the id and version, a
// bin/vimbozorli shell program that appends "<version>" to the file named by $ZQ_FAKE_RECORD, and lib/.
QString makeFakeApp(const QString &parent, const QString &version, const QString &name = QStringLiteral("Vimbo Zorli"),
                    const QString &id = QStringLiteral("com.vimbozorli.native.studio"));
// The zip of a folder tree under `root`, names relative to it.
bool zipFolder(const QString &root, const QString &zipPath);

} // namespace zq::testing
