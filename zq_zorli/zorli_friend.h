#pragma once

#include <QString>
#include <QStringList>

namespace zq {

// A friend as the assistant sees it: the account id, the name the user sees, and further names
// by which the friend may be mentioned.
struct ZorliFriend {
    QString id;
    QString displayName;
    QStringList aliases;
    bool operator==(const ZorliFriend &) const = default;
};

} // namespace zq
