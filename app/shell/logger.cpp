/*
 * Prepares the log file and hands it out as a function whose copies share one LogFile and keep it
 * alive.
 */
#include "app/shell/logger.h"

#include "app/log_file.h"

#include <QDir>

#include <memory>

namespace zq {

LogFunction makeLogger(const QString &folder)
{
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return {};
    auto file = std::make_shared<LogFile>(QDir(folder).filePath(QStringLiteral("vimbo.log")));
    if (!file->install())
        return {};
    return [file](const QString &text) { file->write(text); };
}

} // namespace zq
