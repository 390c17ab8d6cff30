/*
 * Makes the social blocks for the sidebar and the chat of a selected circle. It keeps nothing
 * itself: the blocks belong to the widgets they are put in.
 */
#include "app/home/views/sidebar_places.h"

#include "app/friends/views/add_friend_panel.h"
#include "app/friends/views/circle_chat.h"
#include "app/friends/views/circles_section.h"
#include "app/friends/views/requests_section.h"
#include "app/state/app_state.h"
#include "app/ui/controls/button.h"
#include "app/ui/icons.h"

#include <QPointer>
#include <QVBoxLayout>

namespace zq {

// Each call adds new blocks, so call it once for a set of places. A null place is skipped.
void SidebarPlaces::fill(const SidebarPlaces &places, const AppServices &services, QWidget *sidebar)
{
    AppState &state = *services.state;
    if (places.requests)
        places.requests->addWidget(new RequestsSection(state, sidebar));
    if (places.circles)
        places.circles->addWidget(new CirclesSection(state, places.openChats, sidebar));
    // The add-friend panel needs the timers; without them the place stays empty.
    if (places.addFriend && services.timers) {
        auto *add = new Button(Button::Kind::filled, QStringLiteral("Add a friend"), sidebar);
        add->setLineIcon(Icon::addPerson);
        add->setAccessibleName(QStringLiteral("Add a friend"));
        places.addFriend->setContentsMargins(12, 12, 12, 12);
        places.addFriend->addWidget(add);
        Timers *timers = services.timers;
        QPointer<QWidget> context(sidebar);
        // The handler keeps the state by reference and the timers by pointer, so both must outlive
        // the button.
        QObject::connect(add, &QAbstractButton::clicked, add,
                         [context, &state, timers] {
                             if (context)
                                 showAddFriend(context, state, *timers);
                         });
    }
}

// Makes a new chat at each call; callers must expect null when no circle is selected.
QWidget *SidebarPlaces::circleChat(const AppServices &services, QWidget *parent)
{
    const std::optional<FriendCircle> circle = services.state->selectedCircle();
    if (!circle)
        return nullptr;
    return new CircleChat(*services.state, *circle, parent);
}

} // namespace zq
