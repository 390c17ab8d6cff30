/*
 * Shows one person's camera square, or the state of their call while there is no camera view.
 * set() takes in the whole state, follows the renderer's changes and starts the size tween; the
 * tween's steps resize the widget, which moves the spinner and leads to a repaint. paintEvent()
 * goes through frame, ground, picture or text, and name pill in that order. Without a camera view
 * the finished drawing is kept as an image under a key made from the state it shows.
 */
#include "app/watch/views/cam_tile.h"

#include "app/ui/controls/spinner.h"
#include "app/ui/theme.h"
#include "app/watch/views/muted_badge.h"
#include "app/watch/views/room_paint.h"
#include "app/watch/views/video_picture.h"
#include "zq_paint/canvas.h"
#include "zq_paint/easing.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace zq {

namespace {

constexpr double resizeSeconds = 0.25;
constexpr double frameWidth = 2.5;
constexpr double radius = 14;

} // namespace

CamTile::CamTile(CouchServices services, QWidget *parent)
    : QWidget(parent), _services(services), _resize(services.motion.clock, services.motion.timers, theme().motion.frame),
      _spinner(new Spinner(services.reduced ? nullptr : &services.motion.timers, 18, Qt::white, this))
{
    _resize.onStep = [this](double side) {
        // The tween runs in fractions; one rounded number for both sides keeps the tile square.
        const int whole = int(std::lround(side));
        setFixedSize(whole, whole);
    };
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

CamTile::~CamTile() = default;

QString CamTile::failedText()
{
    return tr("📵 Could not connect the call. One of your networks blocks direct calls; try another Wi-Fi or a phone hotspot.");
}

void CamTile::set(int size, std::optional<VideoView> video, const QString &name, bool muted, CallLink link)
{
    VideoRenderer *renderer = video ? video->renderer : nullptr;
    // Reconnecting only when the renderer changes keeps a single connection, so frames from the
    // old one no longer repaint this tile.
    if (renderer != _renderer) {
        disconnect(_frames);
        _renderer = renderer;
        if (renderer)
            _frames = connect(renderer, &VideoRenderer::changed, this, qOverload<>(&QWidget::update));
    }
    _video = video;
    _name = name;
    _muted = muted;
    _link = link;
    setAccessibleName(name);
    // A target of 0 means that no size was set yet: the first size is taken at once instead of
    // growing from the widget's default.
    if (_target == 0 || _services.reduced) {
        _target = size;
        setFixedSize(size, size);
    } else if (size != _target) {
        _target = size;
        // Starts from the width shown now, so a change in mid-tween goes on without a jump.
        _resize.start(width(), size, resizeSeconds, outBack);
    }
    _spinner->setVisible(!_video && _link != CallLink::failed);
    update();
}

QRectF CamTile::_waitingText() const
{
    const QRectF inner = QRectF(rect()).adjusted(frameWidth + 10, frameWidth + 10, -frameWidth - 10, -frameWidth - 34);
    // The insets match those of the text box in paintEvent(). At 160 px the inner box is 135 by
    // 111 px and the waiting text starts at y = 64, 4 px above its middle.
    return QRectF(inner.left(), inner.center().y() - 4, inner.width(), inner.height() / 2 + 4);
}

void CamTile::resizeEvent(QResizeEvent *)
{
    const QRectF text = _waitingText();
    // Centres the 18 px spinner over the text: at 160 px it sits at (71, 38) and ends 8 px above
    // the words.
    _spinner->move(int(text.center().x() - 9), int(text.top() - 26));
}

void CamTile::paintEvent(QPaintEvent *)
{
    QPainter target(this);
    // Without a picture the tile only changes with its state: it is drawn once and kept, so the
    // spinner turning over it costs a copy of its own small square.
    const double ratio = devicePixelRatioF();
    // The width stands for both sides of the square. With the ratio in the key, a move to a screen
    // of another density draws the tile again.
    const QString key = QStringList{QString::number(width()), QString::number(ratio), _name, QString::number(_muted),
                                    QString::number(int(_link)), QString::number(_video.has_value())}
                            .join(QLatin1Char('\n'));
    if (!_video && key == _lookKey && !_look.isNull()) {
        drawImageInBands(target, QRectF(rect()), _look);
        return;
    }
    QImage look;
    if (!_video) {
        // Made in device pixels and told its ratio, so the drawing below can use logical ones; a
        // 160 px tile at ratio 1.5 gets 240 by 240 pixels.
        look = QImage((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        look.setDevicePixelRatio(ratio);
        look.fill(Qt::transparent);
    }
    QPainter painter;
    if (_video)
        painter.begin(this);
    else
        painter.begin(&look);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF outer = QRectF(rect());
    QLinearGradient edge(outer.topLeft(), outer.topRight());
    edge.setColorAt(0, QColor(0xD8, 0xC4, 0xF0));
    edge.setColorAt(1, QColor(0xFF, 0xC9, 0xA8));
    painter.setPen(Qt::NoPen);
    painter.setBrush(edge);
    painter.drawRoundedRect(outer, radius, radius);
    const QRectF inner = outer.adjusted(frameWidth, frameWidth, -frameWidth, -frameWidth);
    QPainterPath ground;
    // The inner radius is smaller by the frame's width, 14 - 2.5 = 11.5, which keeps the frame
    // evenly thick round the corners.
    ground.addRoundedRect(inner, radius - frameWidth, radius - frameWidth);
    painter.setBrush(QColor(0x1B, 0x12, 0x20));
    painter.drawPath(ground);

    painter.save();
    painter.setClipPath(ground);
    bool pictured = false;
    if (_video) {
        VideoView view = *_video;
        pictured = VideoPicture::paint(painter, inner, view, true);
    }
    painter.restore();
    if (!_video) {
        painter.setPen(darkTheme().ink());
        painter.setFont(roomFont(width() < 170 ? 11 : 12, QFont::DemiBold));
        const QRectF text = inner.adjusted(10, 10, -10, -34);
        if (_link == CallLink::failed) {
            painter.drawText(text, Qt::AlignCenter | Qt::TextWordWrap, failedText());
        } else {
            painter.drawText(_waitingText(), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, tr("Connecting the call…"));
        }
    } else if (!pictured) {
        painter.setPen(darkTheme().softInk());
        painter.setFont(roomFont(12));
        painter.drawText(inner, Qt::AlignCenter, QStringLiteral("…"));
    }

    // The name in a dark pill along the bottom, the muted badge beside it.
    const QFont font = roomFont(12, QFont::DemiBold);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const double badge = _muted ? MutedBadge::diameter + 4 : 0;
    // Leaves out 6 px at each side, 8 px of padding at each end of the pill, and the badge. For an
    // unmuted tile of 160 px that is 155 - 12 - 16 = 127 px.
    const double room = std::max(0.0, inner.width() - 12 - badge - 16);
    const QString shown = metrics.elidedText(_name, Qt::ElideRight, room);
    const double pillWidth = std::min(room, metrics.horizontalAdvance(shown)) + 16;
    const QRectF pill(inner.left() + 6, inner.bottom() - 6 - 22, pillWidth, 22);
    painter.setPen(Qt::NoPen);
    painter.setBrush(darkTheme().pill());
    painter.drawRoundedRect(pill, 11, 11);
    painter.setPen(Qt::white);
    painter.drawText(pill, Qt::AlignCenter | Qt::TextSingleLine, shown);
    if (_muted)
        MutedBadge::paint(painter, QPointF(pill.right() + 4 + MutedBadge::diameter / 2, pill.center().y()));
    painter.end();
    if (!_video) {
        _look = look;
        _lookKey = key;
        drawImageInBands(target, QRectF(rect()), _look);
    }
}

} // namespace zq
