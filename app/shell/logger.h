#pragma once

#include <QString>

#include <functional>

namespace zq {

// One line to the app's log.
using LogFunction = std::function<void(const QString &)>;

// The log "vimbo.log" in `folder`: each line the local time, a blank and the text; Qt's messages go
// there too. A file over 512 KiB moves aside to "vimbo.log.1" first. None when the folder or the
// file cannot be prepared; write failures are ignored.
LogFunction makeLogger(const QString &folder);

} // namespace zq
