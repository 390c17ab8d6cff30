/*
 * Builds the friend menu in display order and translates its labels on each call, so a menu built
 * after a language change carries the new texts.
 */
#include "app/friends/friend_action.h"

#include <QCoreApplication>

namespace zq {

QList<FriendActionEntry> FriendActionEntry::menu()
{
    auto tr = [](const char *text) { return QCoreApplication::translate("FriendAction", text); };
    return {
        {tr("Nickname…"), FriendAction::nickname, false},
        {QString(), std::nullopt, false},
        {tr("Unfriend…"), FriendAction::unfriend, false},
        {tr("Block…"), FriendAction::block, false},
        {tr("Report and block…"), FriendAction::report, true},
    };
}

} // namespace zq
