/*
 * Stacks the room's views in one column with two overlays across the whole screen, and passes a
 * single refresh to them when the room, the center or the app state changes. When the room is
 * destroyed, _end deletes all these views and clears their pointers, which leaves only the painted
 * backdrop. The null checks in _refresh and resizeEvent rest on that.
 */
#include "app/watch/views/watch_screen.h"

#include "app/state/app_state.h"
#include "app/ui/theme.h"
#include "app/watch/couch_name.h"
#include "app/watch/views/fairy_lights.h"
#include "app/watch/views/floating_cams.h"
#include "app/watch/views/reaction_layer.h"
#include "app/watch/views/room_paint.h"
#include "app/watch/views/seat_row.h"
#include "app/watch/views/watch_controls.h"
#include "app/watch/views/watch_stage.h"
#include "app/watch/views/watch_top_bar.h"
#include "app/watch/watch_center.h"
#include "zq_watch/watch_room.h"

#include <QPainter>
#include <QPaintEvent>
#include <QVBoxLayout>

namespace zq {

WatchScreen::WatchScreen(CouchServices services, WatchRoom &room, QWidget *parent)
    : QWidget(parent), _services(services), _room(&room), _pickFile(&StageCard::pickWithDialog)
{
    // Qt no longer clears behind this widget, so paintEvent has to cover the whole exposed region
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(tr("Couch"));
    // The column is placed by hand in resizeEvent rather than by a layout on the screen, because
    // the cams and reactions share its area.
    _column = new QWidget(this);
    auto *column = new QVBoxLayout(_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _lights = new FairyLights(_services.motion.timers, _services.reduced, _column);
    column->addWidget(_lights);
    _topBar = new WatchTopBar(_services, room, _column);
    column->addWidget(_topBar);
    // The stage asks for files through the screen, so a picker set later still counts.
    _stage = new WatchStage(_services, room, [this](QWidget *context) { return _pickFile(context); }, _column);
    column->addWidget(_stage, 1);
    _controls = new WatchControls(_services, room, _column);
    column->addWidget(_controls);
    _seats = new SeatRow(_services, room, _column);
    column->addWidget(_seats);
    // The overlays are children of the screen, not of the column, so they can lie over it; _end
    // therefore has to delete them separately.
    _cams = new FloatingCams(_services, room, this);
    _reactions = new ReactionLayer(_services, room, this);

    connect(&room, &WatchRoom::changed, this, &WatchScreen::_refresh);
    connect(&_services.center, &WatchCenter::changed, this, &WatchScreen::_refresh);
    connect(&_services.state, &AppState::changed, this, &WatchScreen::_refresh);
    // The room may go before this screen: nothing may read it afterwards.
    connect(&room, &QObject::destroyed, this, &WatchScreen::_end);
}

WatchScreen::~WatchScreen() = default;

WatchParty WatchScreen::partyOf(const WatchCenter &center, const WatchRoom &room)
{
    // Ids match whatever their case, so "AB12" finds "ab12". The caller gets a copy, which later
    // changes to the center's list do not touch.
    for (const WatchParty &party : center.parties())
        if (party.id.compare(room.party().id, Qt::CaseInsensitive) == 0)
            return party;
    return room.party();
}

void WatchScreen::setFilePicker(PickVideoFile pick)
{
    // An empty picker restores the system dialog, so _pickFile can be called without a check.
    _pickFile = pick ? std::move(pick) : PickVideoFile(&StageCard::pickWithDialog);
}

void WatchScreen::_refresh()
{
    // The center and the app state can still signal after the room has gone.
    if (!_room || !_column)
        return;
    _topBar->refresh();
    _stage->refresh();
    _controls->refresh();
    _seats->refresh();
    _cams->refresh();
    _reactions->refresh();
}

void WatchScreen::_end()
{
    // Deleted at once, not later, since these views were built on the room that is now going. The
    // column takes the lights, top bar, stage, controls and seats with it as its children.
    delete _column;
    delete _cams;
    delete _reactions;
    _column = nullptr;
    _lights = nullptr;
    _topBar = nullptr;
    _stage = nullptr;
    _controls = nullptr;
    _seats = nullptr;
    _cams = nullptr;
    _reactions = nullptr;
}

void WatchScreen::resizeEvent(QResizeEvent *)
{
    if (_column) {
        _column->setGeometry(rect());
        // Runs the layout now, so that the top bar's place and height are final when the inset is
        // read below.
        _column->layout()->activate();
    }
    if (_cams) {
        _cams->setGeometry(rect());
        // The inset is the top bar's lower edge in screen coordinates: a bar 50 high under lights
        // 20 high gives 70.
        _cams->setTopInset(_topBar ? _topBar->mapTo(this, QPoint(0, _topBar->height())).y() : 0);
    }
    if (_reactions) {
        _reactions->setGeometry(rect());
        _reactions->raise();
    }
}

void WatchScreen::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    for (const QRect &area : event->region())
        fillInBands(painter, area, darkTheme().window());
}

} // namespace zq
