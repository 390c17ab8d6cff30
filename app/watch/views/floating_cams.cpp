/*
 * Shows the cameras of the room's people in a small panel that can be dragged about and switched
 * in size. refresh() turns the room's state into a list of tiles, reuses the views it already has
 * by key, and ends in _place(), which lays out the panel and masks the rest of the widget.
 * Dragging goes through eventFilter(), which only records a wanted corner and calls _place()
 * again. CamTiles makes the choices of tiles, sizes and the final place, while this class holds
 * the widgets and the drag.
 */
#include "app/watch/views/floating_cams.h"

#include "app/state/app_state.h"
#include "app/ui/icons.h"
#include "app/ui/theme.h"
#include "app/watch/cam_tiles.h"
#include "app/watch/couch_name.h"
#include "app/watch/views/cam_tile.h"
#include "app/watch/views/stage_card_frame.h"
#include "app/watch/views/watch_screen.h"
#include "zq_watch/watch_room.h"
#include "zq_watch/web_rtc_call.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zq {

namespace {

// The panel widget is larger than its visible box by this much on each side, to leave room for the
// shadow. Every position inside the panel has to add it.
constexpr int shadow = 10;
constexpr int header = 22;

// The dark, translucent panel with its thin light border and soft shadow.
class Panel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(shadow, shadow, -shadow, -shadow);
        painter.setPen(Qt::NoPen);
        // Five faint shapes, 10, 8, 6, 4 and 2 px wider than the box, lie on top of one another,
        // so the shade deepens towards the edge. The shift of 3 px makes it fall downwards.
        for (int ring = shadow; ring > 0; ring -= 2) {
            painter.setBrush(QColor(0, 0, 0, 10));
            painter.drawRoundedRect(box.adjusted(-ring, -ring + 3, ring, ring + 3), 16 + ring, 16 + ring);
        }
        painter.setBrush(darkTheme().panel());
        painter.setPen(QPen(QColor(255, 255, 255, 0x33), 1));
        painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
        Icons::paintBold(painter, Icon::dragHandle, QRectF(box.left() + 8, box.top() + 6, 20, 20), darkTheme().softInk());
    }
};

class SizeButton : public QAbstractButton {
public:
    explicit SizeButton(QWidget *parent) : QAbstractButton(parent)
    {
        setFixedSize(24, 24);
        setCursor(Qt::PointingHandCursor);
    }
    // Selects the icon; refresh() sets it from the current size and then asks for a repaint.
    bool bigger = true;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, underMouse() ? 0x33 : 0x1A));
        painter.drawEllipse(QRectF(rect()));
        Icons::paintBold(painter, bigger ? Icon::expand : Icon::shrink, QRectF(rect()).adjusted(5, 5, -5, -5), darkTheme().ink());
    }
};

} // namespace

FloatingCams::FloatingCams(CouchServices services, WatchRoom &room, QWidget *parent)
    : QWidget(parent), _services(services), _room(room), _panel(new Panel(this)), _size(new SizeButton(_panel)),
      _scroll(new QScrollArea(_panel)), _column(nullptr)
{
    _panel->setAccessibleName(tr("Cameras"));
    _panel->setCursor(Qt::OpenHandCursor);
    // The same filter also sits on the scroll viewport and the list, which cover most of the
    // panel; without them only the header and the margins could be dragged.
    _panel->installEventFilter(this);
    connect(_size, &QAbstractButton::clicked, this, [this] {
        _sizeIndex = CamTiles::nextSizeIndex(_sizeIndex);
        refresh();
    });
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _scroll->setWidgetResizable(true);
    _scroll->viewport()->setAutoFillBackground(false);
    _scroll->setAttribute(Qt::WA_TranslucentBackground);
    auto *list = new QWidget;
    list->setAutoFillBackground(false);
    _column = new QVBoxLayout(list);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(8);
    // This stretch stays behind the tiles, since refresh() inserts them by index from the front,
    // and it keeps a short list at the top.
    _column->addStretch(1);
    _scroll->setWidget(list);
    // The scroll area fills its page by default; this one shows the panel through.
    list->setAutoFillBackground(false);
    _scroll->setStyleSheet(StageCardFrame::scrollBarStyle());
    _scroll->viewport()->installEventFilter(this);
    list->installEventFilter(this);
    refresh();
}

FloatingCams::~FloatingCams() = default;

// Follows the order of the last refresh() and skips keys whose view is gone.
QList<CamTile *> FloatingCams::tiles() const
{
    QList<CamTile *> shown;
    for (const QString &key : _order)
        if (CamTile *tile = _tiles.value(key))
            shown.append(tile);
    return shown;
}

// Brings the tiles in line with the room: describe each person, let CamTiles choose, retire views
// whose key has gone, then create, order and fill the others. A view whose key stays is kept, not
// rebuilt.
void FloatingCams::refresh()
{
    WebRtcCall *call = _room.call();
    QList<CamTiles::Person> people;
    for (const QString &id : _room.people()) {
        CamTiles::Person person;
        person.id = id;
        person.me = id == _room.me();
        const AvFlags flags = _room.avOf(id);
        person.camera = flags.cam;
        person.microphone = flags.mic;
        person.screen = flags.screen;
        // Without a call the link and view fields keep their defaults. One's own link counts as
        // connected, as there is no connection to oneself to ask about.
        if (call) {
            person.link = person.me ? CallLink::connected : call->linkTo(id);
            person.hasView = (person.me ? call->selfView() : call->viewOf(id)).has_value();
        }
        people.append(person);
    }
    const QList<CamTiles::Tile> chosen = CamTiles::choose(people);
    const int side = CamTiles::tileSize(_sizeIndex);

    QList<QString> order;
    for (const CamTiles::Tile &tile : chosen)
        order.append(tile.key);
    for (auto it = _tiles.begin(); it != _tiles.end();) {
        if (!order.contains(it.key())) {
            if (it.value()) {
                // deleteLater() waits for the event loop, so the tile is hidden first to vanish at
                // once.
                it.value()->hide();
                it.value()->deleteLater();
            }
            it = _tiles.erase(it);
        } else {
            ++it;
        }
    }
    for (int i = 0; i < chosen.size(); ++i) {
        const CamTiles::Tile &tile = chosen.at(i);
        // Looking up a new key inserts an empty pointer, so the one test below covers both a new
        // tile and one whose widget was destroyed.
        QPointer<CamTile> &view = _tiles[tile.key];
        if (!view) {
            view = new CamTile(_services);
            view->show();
        }
        // Keeps the room's order, the newest place of each tile.
        _column->removeWidget(view);
        _column->insertWidget(i, view, 0, Qt::AlignHCenter);
        // Stays empty when the tile shows no video or there is no call.
        std::optional<VideoView> video;
        if (tile.video && call)
            video = tile.me ? call->selfView() : call->viewOf(tile.id);
        const QString name = tile.me ? tr("You") : couchName(_services.state, tile.id);
        view->set(side, video, name, tile.muted, tile.link);
    }
    // Has to be set before _place(), which takes the number of tiles from it.
    _order = order;
    auto *button = static_cast<SizeButton *>(_size);
    // The icon depends on the tip's exact word: anything but "Bigger" shows the shrink icon.
    button->bigger = CamTiles::sizeTip(_sizeIndex) == QLatin1String("Bigger");
    _size->setToolTip(CamTiles::sizeTip(_sizeIndex));
    _size->setAccessibleName(CamTiles::sizeTip(_sizeIndex));
    _size->update();
    setVisible(!chosen.isEmpty());
    _place();
}

// Moves the panel only while it has not been dragged; after that _wanted() no longer looks at the
// inset.
void FloatingCams::setTopInset(int inset)
{
    _topInset = inset;
    _place();
}

std::optional<QPointF> FloatingCams::_wanted() const
{
    if (_position)
        return _position;
    // The first place is the top right, below the top bar so that its buttons stay at hand.
    const int side = CamTiles::tileSize(_sizeIndex);
    // The panel is the tile plus 8 px at each side, with 16 px kept free at the right. In a width
    // of 1000 a tile of 120 puts x at 848; y is 44 for an inset of 0 and 58 for one of 50.
    return QPointF(width() - (side + 16) - 16, std::max(44, _topInset + 8));
}

// Must run after any change of size, tile count, tile size or wanted corner, since all of them
// feed the panel's geometry.
void FloatingCams::_place()
{
    const int side = CamTiles::tileSize(_sizeIndex);
    const CamTiles::Panel panel = CamTiles::place(size(), side, int(_order.size()), _wanted());
    const QRect box = QRectF(panel.topLeft, QSizeF(panel.width, panel.height)).toAlignedRect();
    _panel->setGeometry(box.adjusted(-shadow, -shadow, shadow, shadow));
    _size->move(_panel->width() - shadow - 8 - _size->width(), shadow + 4);
    // Inside: 8 px at the sides, 6 at the top, 8 at the bottom; the header and 4 px over the list.
    _scroll->setGeometry(shadow + 8, shadow + 6 + header + 4, side + 2, std::max(0, box.height() - 6 - header - 4 - 8));
    // Cuts the widget down to the panel, so clicks beside it reach what lies underneath. It has to
    // follow every move, or the panel would be clipped at its old place.
    setMask(QRegion(_panel->geometry()));
    _panel->update();
}

void FloatingCams::resizeEvent(QResizeEvent *)
{
    _place();
}

// A left press starts a drag, moves shift the panel and a release ends it; these events are
// consumed, and all others pass on. Positions are mapped from global ones, because the watched
// widgets have different origins and move along with the panel.
bool FloatingCams::eventFilter(QObject *watched, QEvent *event)
{
    Q_UNUSED(watched);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        _grab = mapFromGlobal(mouse->globalPosition());
        const int side = CamTiles::tileSize(_sizeIndex);
        // Takes the corner where the panel really stands, which can differ from the wanted one, so
        // the first move does not make it jump.
        _grabbedAt = CamTiles::place(size(), side, int(_order.size()), _wanted()).topLeft;
        _panel->setCursor(Qt::ClosedHandCursor);
        return true;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (!_grab || !(mouse->buttons() & Qt::LeftButton))
            return false;
        // Measured from the start of the drag, so rounding does not add up. With the corner at
        // (848, 44), a grab at (900, 60) and the pointer now at (880, 100), the wanted corner is
        // (828, 84).
        _position = _grabbedAt + (mapFromGlobal(mouse->globalPosition()) - *_grab);
        _place();
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (!_grab)
            return false;
        _grab.reset();
        _panel->setCursor(Qt::OpenHandCursor);
        return true;
    default:
        return false;
    }
}

} // namespace zq
