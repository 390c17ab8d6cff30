#pragma once

#include <QString>
#include <QtGlobal>

namespace zq {

// Reads a release archive (zip, or tar) with one reader for both the listing and the extraction, so
// what is checked is what gets written. Only folders and regular files with safe relative names,
// no links, devices or fifos, no set-id bits, a bounded count and size; each file is created new,
// never through an existing path. Failures raise `UpdateException` with the user's sentence.
class ArchiveReader {
public:
    static constexpr int entryLimit = 20000;
    static constexpr qint64 sizeLimit = qint64(512) * 1024 * 1024;

    // Checks every entry, then expands them into `destination`, which must not exist yet and is
    // made 0700. On failure whatever was written stays inside `destination` for the caller to remove.
    static void extract(const QString &archivePath, const QString &destination);
    // The names of the entries when every one passes the checks; raises otherwise.
    static QStringList list(const QString &archivePath);
};

} // namespace zq
