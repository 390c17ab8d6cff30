#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace zq {

// What a user can do to one friend beyond sending moments.
enum class FriendAction { nickname, unfriend, block, report };

// One entry of the friend actions menu; none is the divider.
struct FriendActionEntry {
    QString text;
    std::optional<FriendAction> action;
    bool warning = false;

    // The entries, in menu order.
    static QList<FriendActionEntry> menu();
};

} // namespace zq
