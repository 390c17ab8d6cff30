#pragma once

#include <QByteArray>
#include <QString>

namespace zq {

// The private (0700) temporary folder of one install attempt: "zq-update-" and a unique ending in
// the system's temporary folder, holding the download, the expanded archive and the install script.
class UpdateFolder {
public:
    static constexpr const char *prefix = "zq-update-";

    // Makes the folder, writes the bytes to "update.zip" in it, flushed to disk, and gives its path.
    // Raises on any failure, leaving nothing behind.
    static QString saveDownload(const QByteArray &bytes, const QString &temporaryRoot = {});
    // Removes the folder holding `zipPath`, only when it is one of ours.
    static void removeFor(const QString &zipPath);
};

} // namespace zq
