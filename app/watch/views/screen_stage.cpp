/*
 * Shows the screen that the room's sharer sends, or popcorn until its first frame is there.
 * refresh() reads the sharer and the call anew, so it can be called after any change in the room;
 * while no frame has arrived it also has the renderer call it again.
 */
#include "app/watch/views/screen_stage.h"

#include "app/watch/couch_name.h"
#include "app/watch/views/popcorn.h"
#include "app/watch/views/stage_chip.h"
#include "app/watch/views/video_picture.h"
#include "app/watch/views/watch_screen.h"
#include "zq_watch/watch_room.h"
#include "zq_watch/web_rtc_call.h"

namespace zq {

ScreenStage::ScreenStage(CouchServices services, WatchRoom &room, QWidget *parent)
    : QWidget(parent), _services(services), _room(room), _picture(new VideoPicture(this)),
      _waiting(new Popcorn(tr("Their screen is on its way…"), services.motion.timers, services.reduced, this)),
      _chip(new StageChip({}, {}, {}, this))
{
    refresh();
}

bool ScreenStage::showsScreen() const
{
    return _picture->isVisible() && _picture->hasFrame();
}

void ScreenStage::refresh()
{
    const std::optional<QString> sharer = _room.sharer();
    const std::optional<VideoView> view = sharer && _room.call() ? _room.call()->screenOf(*sharer) : std::nullopt;
    _picture->setView(view);
    const bool arrived = view && view->renderer && view->renderer->hasFrame();
    _picture->setVisible(arrived);
    // The first picture may come after the room's last change.
    disconnect(_firstFrame);
    // A single-shot connection suffices: if the change brought no frame, refresh() connects again.
    // The disconnect above keeps repeated refreshes from piling up connections.
    if (view && view->renderer && !arrived)
        _firstFrame = connect(view->renderer, &VideoRenderer::changed, this, &ScreenStage::refresh, Qt::SingleShotConnection);
    _waiting->setVisible(!arrived);
    _chip->setText(QStringLiteral("🖥️ ") + (sharer ? couchName(_services.state, *sharer) : QString()) +
                   tr(" is sharing their screen"));
    _place();
}

void ScreenStage::resizeEvent(QResizeEvent *)
{
    _place();
}

void ScreenStage::_place()
{
    _picture->setGeometry(rect());
    const QSize waiting = _waiting->sizeHint();
    // At least 320 wide, but no wider than the stage.
    const int w = std::min(width(), std::max(waiting.width(), 320));
    _waiting->setGeometry((width() - w) / 2, (height() - waiting.height()) / 2, w, waiting.height());
    const QSize chip = _chip->sizeHint();
    // Clear of the drapes and the valance, which stay over an open stage.
    const int left = int(width() * 0.07) + 12;
    // On a stage 1000 wide, left is 70 + 12 = 82 and the chip gets at most 836. On a very narrow
    // stage the limit is 0 instead of negative.
    _chip->setGeometry(left, 34, std::min(chip.width(), std::max(0, width() - 2 * left)), chip.height());
    _chip->raise();
}

} // namespace zq
