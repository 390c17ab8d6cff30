#include "app/watch/views/watch_layer.h"

#include "app/ui/theme.h"
#include "app/watch/views/watch_invite_card.h"
#include "app/watch/views/watch_mini.h"
#include "app/watch/views/watch_screen.h"
#include "app/watch/watch_center.h"
#include "zq_watch/watch_room.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include <algorithm>

namespace zq {

namespace {

// The error: white words on a dark rounded box; a tap clears it.
class Notice : public QLabel {
public:
    explicit Notice(QWidget *parent) : QLabel(parent)
    {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setAlignment(Qt::AlignCenter);
        setFont(theme().font(TextStyle::body));
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, theme().onToast());
        setPalette(palette);
        setContentsMargins(16, 10, 16, 10);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QStringLiteral("Couch notice"));
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), 14, 14);
        painter.fillPath(box, QColor(0x1E, 0x12, 0x20, 0xEE));
        painter.end();
        QLabel::paintEvent(event);
    }
};

} // namespace

WatchLayer::WatchLayer(CouchServices services, QWidget *parent) : QWidget(parent), _services(services)
{
    setAccessibleName(QStringLiteral("Couch layer"));
    _notice = new Notice(this);
    _notice->hide();
    _notice->installEventFilter(this);
    if (parent)
        setGeometry(parent->rect());
    connect(&_services.center, &WatchCenter::changed, this, &WatchLayer::_rebuild);
    _rebuild();
}

WatchLayer::~WatchLayer() = default;

QString WatchLayer::notice() const
{
    return _notice->isVisibleTo(this) ? _notice->text() : QString();
}

template <typename T>
void WatchLayer::_drop(QPointer<T> &widget)
{
    if (!widget)
        return;
    // The widget may be the one whose press led here: it goes once that event is over.
    widget->hide();
    widget->deleteLater();
    widget = nullptr;
}

void WatchLayer::_rebuild()
{
    WatchCenter &center = _services.center;
    WatchRoom *room = center.room();
    const bool floating = center.floating();
    if (room != _roomShown) {
        _drop(_screen);
        _drop(_mini);
        _roomShown = room;
    }
    if (room && floating) {
        _drop(_screen);
        if (!_mini) {
            // Laid out at its place before it shows, so no frame of it is drawn at a stray size.
            _mini = new WatchMini(_services, *room, this);
            _mini->setGeometry(rect());
            _mini->show();
        }
    } else if (room) {
        _drop(_mini);
        // A fresh screen for every return from the mini window, as a new page would be.
        if (!_screen) {
            _screen = new WatchScreen(_services, *room, this);
            _screen->setGeometry(rect());
            _screen->show();
        }
    } else {
        _drop(_screen);
        _drop(_mini);
    }

    const QList<WatchParty> invites = room ? QList<WatchParty>() : center.invites();
    if (invites.isEmpty()) {
        _drop(_card);
    } else if (!_card || _card->party().id != invites.first().id) {
        _drop(_card);
        _card = new WatchInviteCard(_services, invites.first(), this);
        _card->show();
    }

    const std::optional<QString> &error = center.error();
    _notice->setText(error ? QStringLiteral("🍿 ") + *error : QString());
    _notice->setVisible(error.has_value());

    setVisible(room || _card || error);
    _arrange();
}

void WatchLayer::_arrange()
{
    const QRect area = rect();
    if (_screen)
        _screen->setGeometry(area);
    if (_mini)
        _mini->setGeometry(area);
    QRegion reach;
    if (_card) {
        const QSize size = _card->size();
        // The card's own box starts inside its shadow; the margin is measured to the box.
        const QPoint home(cardMargin - WatchInviteCard::shadow, area.height() - cardMargin + WatchInviteCard::shadow - size.height());
        _card->place(home);
        _card->raise();
        reach += QRect(home, size).adjusted(0, 0, 0, WatchInviteCard::rise);
    }
    if (_notice->isVisibleTo(this)) {
        // As wide as its words, up to 420 px and the window's width less a margin.
        const QMargins margins = _notice->contentsMargins();
        const int natural = _notice->fontMetrics().horizontalAdvance(_notice->text()) + margins.left() + margins.right() + 2;
        const int width = std::min({natural, noticeWidth, std::max(0, area.width() - 2 * noticeTop)});
        _notice->setFixedWidth(width);
        const int height = _notice->heightForWidth(width);
        _notice->setGeometry((area.width() - width) / 2, noticeTop, width, height > 0 ? height : _notice->sizeHint().height());
        _notice->raise();
        reach += _notice->geometry();
    }
    // Over a room the layer is the whole window; otherwise the pointer passes beside the card and
    // the notice.
    if (_screen || _mini)
        clearMask();
    else if (!reach.isEmpty())
        setMask(reach);
}

void WatchLayer::resizeEvent(QResizeEvent *)
{
    _arrange();
}

bool WatchLayer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _notice && event->type() == QEvent::MouseButtonRelease) {
        auto *release = static_cast<QMouseEvent *>(event);
        if (release->button() == Qt::LeftButton && _notice->rect().contains(release->position().toPoint())) {
            _services.center.clearError();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace zq
