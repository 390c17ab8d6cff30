#pragma once

#include <QString>
#include <QStringList>

namespace zq {

// The folders that may hold the app's shipped data files, in the order they are searched:
//  1. $ZQ_ASSETS_DIR, when set (tests and packagers point it anywhere);
//  2. <folder of the program>/../share/vimbozorli/assets (an installed app);
//  3. the source tree's assets folder (running from a build folder).
QStringList assetSearchDirs();

// The absolute path of `relative` (such as "shared/catalogue.json") in the first search folder that
// holds it as a file; empty when none does.
QString findAsset(const QString &relative);

} // namespace zq
