/*
 * Finds shipped data files by trying candidate folders in order of priority. findAsset rebuilds
 * the list on each call, so a changed environment variable or a newly created application object
 * counts from the next lookup.
 */
#include "zq_core/assets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace zq {

namespace {

// The build names the source tree's assets, so programs run from the build folder find them.
QString sourceAssetsDir()
{
#ifdef ZQ_SOURCE_ASSETS_DIR
    return QStringLiteral(ZQ_SOURCE_ASSETS_DIR);
#else
    return {};
#endif
}

} // namespace

QStringList assetSearchDirs()
{
    QStringList dirs;
    const QString fromEnv = qEnvironmentVariable("ZQ_ASSETS_DIR");
    if (!fromEnv.isEmpty())
        dirs.append(QDir::cleanPath(fromEnv));
    // applicationDirPath needs the application object, so a lookup made before it exists skips
    // this folder. A program in /usr/bin gives /usr/share/vimbozorli/assets.
    if (QCoreApplication::instance())
        dirs.append(QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/vimbozorli/assets")));
    const QString source = sourceAssetsDir();
    if (!source.isEmpty())
        dirs.append(source);
    return dirs;
}

QString findAsset(const QString &relative)
{
    for (const QString &dir : assetSearchDirs()) {
        const QFileInfo file(QDir(dir).filePath(relative));
        // A folder with the wanted name does not end the search.
        if (file.isFile())
            return file.absoluteFilePath();
    }
    return {};
}

} // namespace zq
