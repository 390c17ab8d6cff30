#pragma once

#include <QMetaType>
#include <QString>
#include <QtGlobal>

namespace zq {

// Something the user did inside the streaming tab: "play", "pause" or "seek", at a position in
// milliseconds.
struct BrowserAction {
    QString action;
    qint64 position = 0;
};

} // namespace zq

Q_DECLARE_METATYPE(zq::BrowserAction)
