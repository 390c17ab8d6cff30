#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace zq {

// One screen or window the user may share in the call.
struct ScreenChoice {
    QString id;
    QString name;
    bool isScreen = false;
    std::optional<QByteArray> thumbnail; // an encoded image, 320 × 180 at most
    // A kind, not a source: the desktop's own dialog asks which screen or window when it is shared.
    bool byDesktop = false;
};

} // namespace zq
