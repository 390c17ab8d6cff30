#pragma once

#include <QString>

namespace zq::testing {

// The source tree (for shipped assets) and the build tree (for rendered images).
QString sourceDir();
QString buildDir();
// A folder under the build tree for a test's output pictures, made when missing.
QString outputDir(const QString &name);

} // namespace zq::testing
