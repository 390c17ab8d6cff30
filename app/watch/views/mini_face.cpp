/*
 * Shows one person as a tile in two layers: paintEvent draws the plate, the camera frame, the edge
 * and the name, while the character and a transparent overlay are child widgets above it. refresh
 * reads the room and the profile, picks camera or character, and starts the reaction's pop.
 * Between refreshes, new camera frames repaint the tile and pop steps repaint just the overlay.
 * Mouse events pass through to whatever lies below.
 */
#include "app/watch/views/mini_face.h"

#include "app/avatars/views/character_view.h"
#include "app/state/app_state.h"
#include "app/ui/icons.h"
#include "app/ui/theme.h"
#include "app/watch/couch_name.h"
#include "app/watch/rising_emoji_motion.h"
#include "zq_watch/video_renderer.h"
#include "zq_watch/watch_room.h"
#include "zq_paint/easing.h"
#include "zq_watch/web_rtc_call.h"

#include <QJsonDocument>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <functional>

namespace zq {

namespace {

constexpr double popSeconds = 0.5;
constexpr int emojiPixels = 32; // 24 pt
constexpr int overhang = 10;     // how far the reaction reaches past the tile
constexpr int figureTop = 8;

// The size at which CharacterView's box (1.4 × 1.5 of the size, with room above) fits the tile.
double figureSize()
{
    // The height decides: 96 / 1.4 is about 68.6, but (96 - 8) / 1.5 is about 58.7, so the figure
    // is 58.7 and 8 px stay free above it.
    return std::min(MiniFace::tile / 1.4, (MiniFace::tile - figureTop) / 1.5);
}

// Over the character: the muted badge and the reaction.
class Over : public QWidget {
public:
    Over(std::function<void(QPainter &)> paint, QWidget *parent) : QWidget(parent), _paint(std::move(paint))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        _paint(painter);
    }

private:
    std::function<void(QPainter &)> _paint;
};

} // namespace

MiniFace::MiniFace(CouchServices services, WatchRoom &room, QString person, QWidget *parent)
    : QWidget(parent), _services(services), _room(room), _person(std::move(person)),
      _pop(services.motion.timers, theme().motion.frame)
{
    // A finished pop is the resting state; jumping before onStep is set also means no step can
    // reach _over while it is still null.
    _pop.jump(1);
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _over = new Over([this](QPainter &painter) { _paintOver(painter); }, this);
    // Takes the whole fixed size set above, overhang included, so the reaction may pass the tile's
    // edge without being clipped there.
    _over->setGeometry(rect());
    _pop.onStep = [this](double) { _over->update(); };
}

MiniFace::~MiniFace() = default;

QSize MiniFace::sizeHint() const
{
    return {tile + overhang, tile + nameLine + 2};
}

bool MiniFace::showsCharacter() const
{
    // isHidden asks about the character's own flag, so the answer holds even while the window
    // itself is not on screen.
    return _character && !_character->isHidden();
}

void MiniFace::refresh(std::optional<QString> reaction)
{
    const bool mine = _person == _room.me();
    const AvFlags flags = _room.avOf(_person);
    _muted = !flags.mic;
    _name = mine ? QStringLiteral("You") : couchName(_services.state, _person);
    setAccessibleName(_name);

    // Video only while the camera is on, no screen is shared and the link to them is up (mine
    // always is); a call without a picture yet shows the character.
    std::optional<VideoView> view;
    WebRtcCall *call = _room.call();
    if (call && flags.cam && !flags.screen && (mine || call->linkTo(_person) == CallLink::connected))
        view = mine ? call->selfView() : call->viewOf(_person);
    _watchVideo(view ? view->renderer : nullptr, view && view->mirrored);

    const std::optional<Profile> profile = _services.state.personById(_person);
    // The character is rebuilt only when the id or the avatar's JSON differs; other profile
    // changes leave it in place. No profile gives an empty key, which removes the figure.
    const QString key = profile ? profile->id() + QString::fromUtf8(QJsonDocument(profile->avatar()).toJson(QJsonDocument::Compact)) : QString();
    if (key != _characterFor) {
        _characterFor = key;
        delete _character;
        _character = nullptr;
        if (profile) {
            _character = new CharacterView(CharacterView::Values{.profile = *profile, .gesture = std::nullopt, .size = figureSize(), .reduced = _services.reduced},
                                           _services.motion, this);
            const QSize box = _character->sizeHint();
            _character->setGeometry((tile - box.width()) / 2, tile - box.height(), box.width(), box.height());
            // A new child is stacked on top of its siblings, so the overlay must be raised again
            // to keep badge and reaction above the figure.
            _over->raise();
        }
    }
    // Also reveals a newly made character, since a child added to a visible parent stays hidden
    // until shown.
    if (_character)
        _character->setVisible(!_video);

    // Only a changed emoji restarts the pop, so repeated refreshes do not replay it; a cleared
    // reaction or reduced motion goes straight to the end.
    if (reaction != _reaction) {
        _reaction = reaction;
        if (_services.reduced || !reaction)
            _pop.jump(1);
        else
            _pop.start(0, 1, popSeconds, clamp01);
    }
    update();
    _over->update();
}

void MiniFace::_watchVideo(VideoRenderer *renderer, bool mirrored)
{
    // Stored before the early return, because the mirroring can change while the renderer stays
    // the same.
    _mirrored = mirrored;
    if (renderer == _video)
        return;
    disconnect(_frames);
    _video = renderer;
    if (renderer)
        _frames = connect(renderer, &VideoRenderer::changed, this, qOverload<>(&QWidget::update));
}

void MiniFace::_paintOver(QPainter &painter) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    if (_muted) {
        const QRectF badge(tile - 26, 6, 20, 20);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 0x88));
        painter.drawEllipse(badge);
        Icons::paint(painter, Icon::microphoneOff, badge.adjusted(3, 3, -3, -3), QColor(0xFF, 0x9A, 0xA8));
    }

    if (_reaction) {
        const double scale = 0.2 + 0.8 * RisingEmojiMotion::elasticOut(_pop.value());
        const QPointF centre(tile - 4, tile - 6);
        painter.save();
        // Moving the origin to the centre before scaling makes the emoji grow about its own
        // middle, at (92, 90), not from the widget's corner.
        painter.translate(centre);
        painter.scale(scale, scale);
        QFont emoji = font();
        emoji.setFamilies({theme().emojiFamily, theme().sansFamily});
        emoji.setPixelSize(emojiPixels);
        painter.setFont(emoji);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(-emojiPixels, -emojiPixels, 2 * emojiPixels, 2 * emojiPixels), Qt::AlignCenter, *_reaction);
        painter.restore();
    }
}

void MiniFace::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(0.5, 0.5, tile - 1, tile - 1);
    QPainterPath rounded;
    rounded.addRoundedRect(box, 16, 16);
    painter.fillPath(rounded, QColor(0x1A, 0x0C, 0x1C));
    if (_video && _video->hasFrame()) {
        const QImage frame = _video->frame();
        painter.save();
        painter.setClipPath(rounded);
        // Fills the 95 px box and lets the rest be clipped: a 640 × 480 frame becomes about 126.7
        // × 95, losing some 15.8 px on each side.
        const QSizeF size = QSizeF(frame.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        QRectF target(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2, size.width(), size.height());
        if (_mirrored) {
            // Maps x to 96 - x, which flips the picture about the tile's centre and leaves the
            // target rectangle where it was.
            painter.translate(box.center().x() * 2, 0);
            painter.scale(-1, 1);
        }
        painter.drawImage(target, frame);
        painter.restore();
    }
    // The thin frame: rose to gold.
    QLinearGradient edge(box.topLeft(), box.bottomRight());
    edge.setColorAt(0, QColor(0xCB, 0x65, 0x77));
    edge.setColorAt(1, QColor(0xFF, 0xDF, 0x94));
    painter.setPen(QPen(QBrush(edge), 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(rounded);

    QFont small = theme().font(TextStyle::caption);
    painter.setFont(small);
    painter.setPen(QColor(0xF3, 0xE6, 0xEE));
    const QRect line(0, tile, tile, nameLine);
    painter.drawText(line, Qt::AlignHCenter | Qt::AlignVCenter, QFontMetrics(small).elidedText(_name, Qt::ElideRight, tile - 4));

}

} // namespace zq
