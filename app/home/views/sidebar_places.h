#pragma once

#include "app/app_services.h"

class QVBoxLayout;
class QWidget;

namespace zq {

// The sidebar's places for the social blocks that live with the friends screens: the friend
// requests, the circles and the add-friend button, and the chat of a selected circle. Each place is
// an empty column; fill() puts the blocks in. A block that is not built yet leaves its place empty.
struct SidebarPlaces {
    QVBoxLayout *requests = nullptr;  // shown only while there are requests either way
    QVBoxLayout *circles = nullptr;
    QVBoxLayout *addFriend = nullptr;
    // Opens the chats section: the circles block calls it when a circle is opened or made.
    std::function<void()> openChats;

    // The hook: puts the blocks into their places.
    static void fill(const SidebarPlaces &places, const AppServices &services, QWidget *sidebar);
    // The chat of the selected circle, or none while circle chats are not built.
    static QWidget *circleChat(const AppServices &services, QWidget *parent);
};

} // namespace zq
