/*
 * Finds the source and build folders through environment variables, with compiled-in defaults, and
 * creates picture folders on request.
 */
#include "zq_testing/test_paths.h"

#include <QDir>

namespace zq::testing {

static QString fromEnv(const char *name, const char *fallback)
{
    // A variable set to an empty string counts as unset.
    const QString v = qEnvironmentVariable(name);
    return v.isEmpty() ? QString::fromUtf8(fallback) : v;
}

QString sourceDir() { return fromEnv("ZQ_SOURCE_DIR", ZQ_SOURCE_DIR_DEFAULT); }

QString buildDir() { return fromEnv("ZQ_BUILD_DIR", ZQ_BUILD_DIR_DEFAULT); }

QString outputDir(const QString &name)
{
    const QString path = buildDir() + QStringLiteral("/pictures/") + name;
    QDir().mkpath(path);
    return path;
}

} // namespace zq::testing
