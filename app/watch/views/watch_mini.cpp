/*
 * Builds the floating form of a room once, in the constructor, and then keeps it current from the
 * room's change signal. A click goes straight to the room or the center and alters no widget here;
 * icons, words and faces move only when _rebuild reads the room's state again. The room is held by
 * reference, so it must stay alive for as long as a click or a change can arrive.
 */
#include "app/watch/views/watch_mini.h"

#include "app/ui/controls/flow_layout.h"
#include "app/watch/views/fairy_lights.h"
#include "app/watch/views/mini_button.h"
#include "app/watch/views/mini_face.h"
#include "app/watch/watch_center.h"
#include "zq_watch/room_player.h"
#include "zq_watch/watch_room.h"
#include "zq_watch/web_rtc_call.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zq {

namespace {

// The two ends of the background gradient: this darker one lies at the bottom edge, the lighter
// one at the top.
const QColor backdrop(0x2A, 0x14, 0x2C);
const QColor backdropLight(0x3A, 0x1C, 0x3A);

} // namespace

WatchMini::WatchMini(CouchServices services, WatchRoom &room, QWidget *parent)
    : QWidget(parent), _services(services), _room(room)
{
    setAccessibleName(QStringLiteral("Couch mini window"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 6);
    column->setSpacing(4);
    column->addWidget(new FairyLights(_services.motion.timers, _services.reduced, this));

    // The faces, centred, scrolling sideways when there are more than fit.
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The row grows to the viewport's width, which gives the two stretches below room to centre
    // the faces; once the faces need more than that, the row keeps its minimum and scrolls.
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    _row = new QWidget;
    _row->setAutoFillBackground(false);
    _faceRow = new QHBoxLayout(_row);
    _faceRow->setContentsMargins(8, 0, 8, 0);
    _faceRow->setSpacing(5);
    // _rebuild inserts the faces between these two equal stretches, so the first face sits at
    // layout index 1, not 0.
    _faceRow->addStretch(1);
    _faceRow->addStretch(1);
    // _row was made without a parent; this call gives it to the scroll area, which deletes it. It
    // also turns the row's background fill on, so switching that off has to come after it.
    scroll->setWidget(_row);
    // The scroll area fills what it holds; the backdrop shows through here.
    _row->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    auto *controls = new QWidget(this);
    auto *flow = new FlowLayout(2, 2, controls);
    flow->setCentred(true);
    flow->setContentsMargins(6, 0, 6, 0);
    _play = new MiniButton(Icon::play, QStringLiteral("Play for everyone"), controls);
    connect(_play, &QAbstractButton::clicked, this, [this] { _room.togglePlay(); });
    flow->addWidget(_play);
    for (const QString &emoji : {QStringLiteral("❤️"), QStringLiteral("😂"), QStringLiteral("😭"), QStringLiteral("🍿")}) {
        auto *button = new MiniButton(emoji, controls);
        // The emoji is captured by value because the loop's variable is gone by the time of a
        // click.
        connect(button, &QAbstractButton::clicked, this, [this, emoji] { _room.react(emoji); });
        _reactions.append(button);
        flow->addWidget(button);
    }
    _mic = new MiniButton(Icon::microphone, QStringLiteral("Mute"), controls);
    // The call is looked up at each click because there may be none. No call counts as a muted
    // microphone, so the click then asks for it to be on; the camera button works the same way.
    connect(_mic, &QAbstractButton::clicked, this, [this] {
        const WebRtcCall *call = _room.call();
        _room.setMic(!(call && call->micOn()));
    });
    flow->addWidget(_mic);
    _cam = new MiniButton(Icon::camera, QStringLiteral("Camera off"), controls);
    connect(_cam, &QAbstractButton::clicked, this, [this] {
        const WebRtcCall *call = _room.call();
        _room.setCam(!(call && call->cameraOn()));
    });
    flow->addWidget(_cam);
    _back = new MiniButton(Icon::expand, QStringLiteral("Back to the room"), controls);
    connect(_back, &QAbstractButton::clicked, this, [this] { _services.center.setFloating(false); });
    flow->addWidget(_back);
    column->addWidget(controls);

    connect(&_room, &WatchRoom::changed, this, &WatchMini::_rebuild);
    // The first fill comes last: _rebuild uses the face row and the play, microphone and camera
    // buttons without checking them.
    _rebuild();
}

WatchMini::~WatchMini() = default;

// Matches the faces to the people present, in the room's order. With faces A, B, C and people C,
// A, D, B is dropped, C goes to index 1, A to index 2, and a new face for D to index 3.
void WatchMini::_rebuild()
{
    const QStringList people = _room.people();
    // Faces stay with their person, so a reaction that is already on show does not pop again.
    QList<MiniFace *> kept;
    for (MiniFace *face : std::as_const(_faces)) {
        if (people.contains(face->person())) {
            kept.append(face);
        } else {
            _faceRow->removeWidget(face);
            face->hide();
            // Hidden at once but deleted from the event loop, so a face still handling an event is
            // not destroyed under itself.
            face->deleteLater();
        }
    }
    _faces.clear();
    for (int i = 0; i < people.size(); ++i) {
        const QString &person = people.at(i);
        MiniFace *face = nullptr;
        for (MiniFace *standing : std::as_const(kept)) {
            if (standing->person() == person)
                face = standing;
        }
        if (!face)
            face = new MiniFace(_services, _room, person, _row);
        // A kept face leaves its old place first, so that the index below counts only the stretch
        // and the faces already placed. For a new face this does nothing.
        _faceRow->removeWidget(face);
        _faceRow->insertWidget(1 + i, face, 0, Qt::AlignVCenter);
        face->show();
        // The list is walked to its end, so the last reaction from this person wins; with none,
        // refresh gets an empty optional.
        std::optional<QString> latest;
        for (const FloatingReaction &reaction : _room.reactions()) {
            if (reaction.from == person)
                latest = reaction.emoji;
        }
        face->refresh(latest);
        _faces.append(face);
    }

    const bool playing = _room.playing();
    RoomPlayer *player = _room.player();
    _play->setIcon(playing ? Icon::pause : Icon::play);
    _play->setText(playing ? QStringLiteral("Pause for everyone") : QStringLiteral("Play for everyone"));
    _play->setEnabled(player && player->ready());
    const WebRtcCall *call = _room.call();
    const bool micOn = call && call->micOn();
    const bool camOn = call && call->cameraOn();
    _mic->setIcon(micOn ? Icon::microphone : Icon::microphoneOff);
    // The words name what a click will do, while the icon shows the present state: a live
    // microphone has the plain icon and "Mute". Without a call both devices read as off and show
    // the alert.
    _mic->setText(micOn ? QStringLiteral("Mute") : QStringLiteral("Unmute"));
    _mic->setAlert(!micOn);
    _cam->setIcon(camOn ? Icon::camera : Icon::cameraOff);
    _cam->setText(camOn ? QStringLiteral("Camera off") : QStringLiteral("Camera on"));
    _cam->setAlert(!camOn);
}

void WatchMini::showEvent(QShowEvent *)
{
    // Floating remakes the app's window for its new form, and the new window starts with nothing
    // on it: paint all of the mini window on its first frame, not only the parts that move.
    update();
}

void WatchMini::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The gradient spans the full height, not the exposed part, so a partial repaint gives each
    // row the same colour.
    QLinearGradient fill(0, 0, 0, height());
    fill.setColorAt(0, backdropLight);
    fill.setColorAt(1, backdrop);
    painter.fillRect(rect(), fill);
}

} // namespace zq
