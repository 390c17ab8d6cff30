/*
 * Turns the room's state into a stack of layers inside a frame, with rounded corners painted over
 * the top. refresh picks the layers, creating or dropping each as its condition changes, and ends
 * in _place, which sizes, shows and stacks them; a resize needs _place alone. The glow is kept as
 * one image that both the stage and the corner cover draw from, so the two meet without a seam.
 */
#include "app/watch/views/watch_stage.h"

#include "app/ui/theme.h"
#include "app/watch/views/countdown_stage.h"
#include "app/watch/views/curtains.h"
#include "app/watch/views/room_paint.h"
#include "app/watch/views/screen_stage.h"
#include "app/watch/views/sharing_chip.h"
#include "app/watch/views/stream_stage.h"
#include "app/watch/views/video_picture.h"
#include "app/watch/watch_geometry.h"
#include "zq_paint/blur.h"
#include "zq_paint/canvas.h"
#include "zq_watch/room_player.h"
#include "zq_watch/watch_room.h"
#include "zq_watch/web_rtc_call.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPaintEvent>

#include <cmath>

namespace zq {

namespace {

// The glow's shape builds on this radius too: it reaches 6 further out on each side, with corners
// of 24.
constexpr double radius = 18;
constexpr double glowSigma = 14;

// The black of the stage under its layers.
class Screen : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        for (const QRect &area : event->region())
            fillInBands(painter, area, Qt::black);
    }
};

// The warning along the top of the stage.
class Banner : public QLabel {
public:
    Banner(const QString &text, QWidget *parent) : QLabel(parent)
    {
        // Set before the text, so that the text is never read as markup.
        setTextFormat(Qt::PlainText);
        setText(text);
        setWordWrap(true);
        setAlignment(Qt::AlignCenter);
        setMargin(10);
        setFont(roomFont(13, QFont::DemiBold));
        QPalette colours = palette();
        colours.setColor(QPalette::WindowText, QColor(0x4A, 0x32, 0x10));
        setPalette(colours);
        setAccessibleName(text);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        {
            // The inner block ends this painter before QLabel opens its own on the same widget;
            // two may not be active at once.
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0xFF, 0xE3, 0xA8, 0xF2));
            painter.drawRoundedRect(QRectF(rect()), 12, 12);
        }
        QLabel::paintEvent(event);
    }
};

// Rounds the stage's corners: paints the room's backdrop and glow outside the rounded rectangle,
// over whatever the layers drew there.
class Corners : public QWidget {
public:
    Corners(WatchStage *stage, std::function<const QImage &()> glow) : QWidget(stage), _glow(std::move(glow))
    {
        // This widget covers the whole frame, so without this the layers below would get no
        // clicks.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The path depends only on the size, so it is cut again only when that changes.
        if (_outsideSize != size()) {
            QPainterPath outside;
            outside.addRect(QRectF(rect()));
            QPainterPath inside;
            inside.addRoundedRect(QRectF(rect()), radius, radius);
            _outside = outside.subtracted(inside);
            _outsideSize = size();
        }
        const QPainterPath &outside = _outside;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The backdrop goes down first to hide the layers' square corners; the glow is translucent
        // and could not do so alone.
        painter.setBrush(darkTheme().window());
        painter.drawPath(outside);
        const QImage &glow = _glow();
        QBrush brush(glow);
        // The glow image is in the stage's coordinates and in device pixels, while the brush
        // starts at this widget's corner. With this widget at (16, 8) and a ratio of 2, image
        // pixel (32, 16) scales to (16, 8) and shifts to (0, 0).
        QTransform shift;
        shift.translate(-x(), -y());
        shift.scale(1 / glow.devicePixelRatio(), 1 / glow.devicePixelRatio());
        brush.setTransform(shift);
        painter.setBrush(brush);
        painter.drawPath(outside);
    }

private:
    std::function<const QImage &()> _glow;
    QPainterPath _outside;
    QSize _outsideSize;
};

} // namespace

// The frame, curtains and corners last as long as the stage; the other layers come and go in
// refresh. The curtains take _frame as their parent, so _frame has to stay declared before them.
WatchStage::WatchStage(CouchServices services, WatchRoom &room, PickVideoFile pickFile, QWidget *parent)
    : QWidget(parent), _services(services), _room(room), _pickFile(std::move(pickFile)), _frame(new Screen(this)),
      _curtains(new Curtains(services.motion.timers, services.reduced, _frame)), _corners(new Corners(this, [this]() -> const QImage & { return _glow(); }))
{
    setMinimumHeight(120);
    refresh();
}

WatchStage::~WatchStage() = default;

QString WatchStage::lengthWarning()
{
    return tr("Your copy is a different length from your friends’. It may drift; try the same version of the film.");
}

QRectF WatchStage::stageRect() const
{
    // The margins leave space for the glow: a view of 1000 by 600 offers the geometry 968 by 584,
    // starting at (16, 8).
    return WatchGeometry::stage(QRectF(rect()).adjusted(16, 8, -16, -8));
}

void WatchStage::refresh()
{
    const std::optional<QString> sharer = _room.sharer();
    const std::optional<WatchMedia> &media = _room.media();
    const bool stream = media && media->isStream();
    const bool countdown = media && media->isCountdown();
    // A friend's screen comes before a stream or count-down, and any of these before the film. If
    // a friend shares during a stream, the stream's layer is dropped and the shared screen stands
    // alone, with neither film nor card.
    const bool special = sharer || stream || countdown;
    RoomPlayer *player = _room.player();
    const bool ready = player && player->ready();
    const bool video = !special && ready && !_room.needsMyCopy();
    // A ready player without media still gets its picture layer, but it does not count as shown:
    // the curtains stay closed over it and the stage card appears.
    _playerShown = video && media.has_value();
    const bool sharing = _room.call() && _room.call()->sharing();

    // Makes a layer when it is first wanted, leaves it alone while it stays wanted, and drops it
    // otherwise. The pointer is cleared at once, so the rest of refresh and _place skip a layer
    // that still awaits deletion.
    auto layer = [](auto *&widget, bool wanted, auto make) {
        if (wanted && !widget)
            widget = make();
        else if (!wanted && widget) {
            // Later: the layer may be the one whose button led here.
            widget->hide();
            widget->deleteLater();
            widget = nullptr;
        }
    };
    layer(_video, video, [&] { return new VideoPicture(_frame); });
    // _video exists here only if video is true, which already implies a player.
    if (_video)
        _video->setView(player->view());
    layer(_screen, sharer.has_value(), [&] { return new ScreenStage(_services, _room, _frame); });
    if (_screen)
        _screen->refresh();
    _curtains->setOpen(_playerShown || sharer.has_value());
    layer(_stream, !sharer && stream, [&] { return new StreamStage(_services, _room, _frame); });
    if (_stream)
        _stream->refresh();
    layer(_countdown, !sharer && countdown, [&] { return new CountdownStage(_services, _room, _frame); });
    if (_countdown)
        _countdown->refresh();
    layer(_chip, sharing, [&] { return new SharingChip(_room, _frame); });
    layer(_card, !special && !_playerShown, [&] { return new StageCard(_services, _room, _pickFile, _frame); });
    if (_card)
        _card->refresh();
    layer(_banner, _playerShown && _room.lengthDiffers(), [&] { return new Banner(lengthWarning(), _frame); });

    const bool strong = _playerShown && _room.playing();
    // refresh runs often, so the glow is repainted only when its strength flips. Both widgets that
    // draw it need the update.
    if (strong != _strong) {
        _strong = strong;
        update();
        _corners->update();
    }
    // Needed even when the size is unchanged: a layer made above stays hidden until _place shows
    // it.
    _place();
}

// Each raise puts its widget on top, so the order of the calls is the stacking order. The film and
// the shared screen are not raised, which leaves them under the curtains; the later layers go
// above.
void WatchStage::_place()
{
    const QRect box = stageRect().toAlignedRect();
    _frame->setGeometry(box);
    _corners->setGeometry(box);
    // The layers are children of the frame, so their rectangle starts at (0, 0), not at the
    // frame's own position.
    const QRect inside(QPoint(), box.size());
    if (_video) {
        _video->setGeometry(inside);
        _video->show();
    }
    if (_screen) {
        _screen->setGeometry(inside);
        _screen->show();
    }
    _curtains->setGeometry(inside);
    _curtains->raise();
    if (_stream) {
        _stream->setGeometry(inside.adjusted(16, 16, -16, -16));
        _stream->show();
        _stream->raise();
    }
    if (_countdown) {
        _countdown->setGeometry(inside);
        _countdown->show();
        _countdown->raise();
    }
    if (_chip) {
        const QSize size = _chip->sizeHint();
        // Keeps the chip 12 from the lower right corner: in a frame of 800 by 450, a chip of 120
        // by 32 goes to (668, 406).
        _chip->setGeometry(inside.width() - 12 - size.width(), inside.height() - 12 - size.height(), size.width(), size.height());
        _chip->show();
        _chip->raise();
    }
    if (_card) {
        _card->setGeometry(inside.adjusted(16, 16, -16, -16));
        _card->show();
        _card->raise();
    }
    if (_banner) {
        // A frame narrower than 24 would give a negative width, so it stops at zero. The height
        // follows from the width because the text wraps.
        const int w = std::max(0, inside.width() - 24);
        _banner->setGeometry(12, 12, w, _banner->heightForWidth(w));
        _banner->show();
        _banner->raise();
    }
    // The corners are a sibling of the frame, so this one raise puts them over all the layers in
    // it.
    _corners->raise();
}

void WatchStage::resizeEvent(QResizeEvent *)
{
    _place();
}

// Redraws the glow only when the size, strength or screen ratio differs from the kept image. The
// reference is to that image, so a later call may change what it shows.
const QImage &WatchStage::_glow()
{
    const double ratio = devicePixelRatioF();
    if (_glowImage.isNull() || _glowSize != size() || _glowStrong != _strong || _glowImage.devicePixelRatio() != ratio) {
        _glowSize = size();
        _glowStrong = _strong;
        _glowImage = QImage((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        // Set before painting, so the shape below can use the view's own units: 1000 by 600 at a
        // ratio of 1.5 fills 1500 by 900 pixels.
        _glowImage.setDevicePixelRatio(ratio);
        _glowImage.fill(Qt::transparent);
        QPainter painter(&_glowImage);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(stageRect().adjusted(-6, -6, 6, 6), radius + 6, radius + 6);
        // The stage lights' warm glow: art, not a role.
        QColor light(0xFF, 0xE6, 0xC4);
        light.setAlphaF(_strong ? 0.32 : 0.14);
        softFill(painter, shape, light, glowSigma);
    }
    return _glowImage;
}

void WatchStage::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QImage &glow = _glow();
    const double ratio = glow.devicePixelRatio();
    for (const QRect &area : event->region()) {
        // The source is in image pixels, the target in view units: at a ratio of 2, an area at
        // (10, 20) of 100 by 50 reads from (20, 40), 200 by 100.
        const QRectF source(area.x() * ratio, area.y() * ratio, area.width() * ratio, area.height() * ratio);
        drawImageInBands(painter, QRectF(area), glow, source);
    }
}

} // namespace zq
