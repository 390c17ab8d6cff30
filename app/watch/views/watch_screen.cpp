#include "app/watch/views/watch_screen.h"

namespace zq {

WatchScreen::WatchScreen(CouchServices services, WatchRoom &room, QWidget *parent)
    : QWidget(parent), _services(services), _room(room)
{
}

WatchScreen::~WatchScreen() = default;

} // namespace zq
