#include "app/home/views/sidebar_places.h"

namespace zq {

void SidebarPlaces::fill(const SidebarPlaces &, const AppServices &, QWidget *)
{
    // The requests section, the circles section and the add-friend button go here.
}

QWidget *SidebarPlaces::circleChat(const AppServices &, QWidget *)
{
    return nullptr;
}

} // namespace zq
