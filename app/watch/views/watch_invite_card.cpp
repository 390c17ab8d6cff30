/*
 * Builds and animates the card that offers a watch party. The constructor works out the message,
 * lays out figure, text and buttons, and fixes the size once the text has been cut, so the card
 * does not change size afterwards. The buttons hand the stored party to the watch center, whose
 * change signal comes back through _refresh. During the entrance each tween step sets the opacity
 * and calls place, which the owner also calls with the resting position, so both paths share _home
 * and the tween's value.
 */
#include "app/watch/views/watch_invite_card.h"

#include "app/avatars/views/character_view.h"
#include "app/state/app_state.h"
#include "app/ui/controls/button.h"
#include "app/ui/controls/flow_layout.h"
#include "app/ui/controls/plain_label.h"
#include "app/ui/theme.h"
#include "app/watch/couch_name.h"
#include "app/watch/rising_emoji_motion.h"
#include "app/watch/watch_center.h"
#include "zq_paint/easing.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace zq {

namespace {

constexpr int figureWidth = 64;
constexpr int figureHeight = 72;
constexpr int inner = 14;
constexpr int messageLines = 3;

// The text in at most `lines` lines of `width`, the last one cut with an ellipsis when more follows.
QString cutToLines(const QString &text, const QFont &font, int width, int lines)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<QPair<int, int>> spans;
    // createLine returns an invalid line once the text is used up. A line knows how much text it
    // holds only after its width is set, so the span is read after that.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        spans.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();
    if (spans.size() <= lines)
        return text;
    QString kept;
    // The earlier lines are copied with their trailing spaces, so words do not run together where
    // lines meet. `lines` must be at least 1, or the index below would be negative.
    for (int i = 0; i < lines - 1; ++i)
        kept += text.mid(spans.at(i).first, spans.at(i).second);
    const QString rest = text.mid(spans.at(lines - 1).first);
    // The rest runs on past the last line: it ends there with an ellipsis.
    return kept + QFontMetrics(font).elidedText(rest.simplified() + QStringLiteral(" …"), Qt::ElideRight, width);
}

// The host's character, waving, with a popcorn badge at its bottom right; only the badge when the
// host is not known here.
class Figure : public QWidget {
public:
    Figure(const std::optional<Profile> &host, const std::optional<Gesture> &wave, CouchServices services, QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(figureWidth, figureHeight);
        if (host) {
            // The smaller quotient wins: 64 / 1.4 is about 45.7 and 72 / 1.5 is 48, so the width
            // decides.
            const double size = std::min(figureWidth / 1.4, figureHeight / 1.5);
            auto *view = new CharacterView(CharacterView::Values{.profile = *host, .gesture = wave, .size = size,
                                                                 .reduced = services.reduced},
                                           services.motion, this);
            const QSize box = view->sizeHint();
            view->setGeometry((figureWidth - box.width()) / 2, figureHeight - box.height(), box.width(), box.height());
            character = view;
        }
        badge = new QLabel(QStringLiteral("🍿"), this);
        badge->setTextFormat(Qt::PlainText);
        QFont font(theme().emojiFamily);
        font.setPixelSize(20);
        badge->setFont(font);
        // The badge needs its final size here, because the corner position is worked out from it.
        badge->adjustSize();
        badge->move(figureWidth - badge->width(), figureHeight - badge->height());
        badge->raise();
    }
    CharacterView *character = nullptr;
    QLabel *badge;
};

} // namespace

WatchInviteCard::WatchInviteCard(CouchServices services, WatchParty party, QWidget *parent)
    : QWidget(parent), _services(services), _party(std::move(party)), _entrance(services.motion.timers, theme().motion.frame)
{
    const Theme &t = theme();
    setAccessibleName(QStringLiteral("Couch invitation"));
    const std::optional<Profile> host = _services.state.personById(_party.host);
    const QString name = couchName(_services.state, _party.host);
    int others = 0;
    const QString me = _services.center.me().value_or(QString());
    // Counts members who are neither the host nor this user, ignoring case in the ids. With the
    // host, this user and two friends the message ends in "and 2 more".
    for (const WatchMember &member : _party.members)
        others += member.id.compare(_party.host, Qt::CaseInsensitive) != 0 && member.id.compare(me, Qt::CaseInsensitive) != 0;
    _message = others == 0 ? name + QStringLiteral(" wants to watch something with you")
                           : name + QStringLiteral(" wants to watch something with you and ") + QString::number(others) +
                                 QStringLiteral(" more");

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(shadow + inner, shadow + inner, shadow + inner, shadow + inner);
    outer->setSpacing(10);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    outer->addLayout(row);
    auto *figure = new Figure(host, _services.state.catalogue().gesture(QStringLiteral("wave")), _services, this);
    // This keeps the character, not the Figure around it, so hasFigure() is false when only the
    // badge is shown.
    if (figure->character)
        _figure = figure->character;
    row->addWidget(figure, 0, Qt::AlignTop);

    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    QLabel *label = plainLabel(QStringLiteral("🛋️ Couch"), TextStyle::small, t.accent(), this);
    QFont small = label->font();
    small.setBold(true);
    label->setFont(small);
    column->addWidget(label);
    _text = plainLabel(QString(), TextStyle::body, t.ink(), this);
    _text->setWordWrap(true);
    column->addWidget(_text);
    // The buttons run under the figure as well, so that two of them fit on a line.
    auto *buttons = new QWidget(this);
    auto *flow = new FlowLayout(6, 6, buttons);
    flow->setContentsMargins(0, 0, 0, 0);
    _join = new Button(Button::Kind::filled, QStringLiteral("Join"), buttons);
    _join->setCompact(true);
    // The flag passed to accept is the only difference between Join and With camera.
    connect(_join, &QAbstractButton::clicked, this, [this] { _services.center.accept(_party, false); });
    flow->addWidget(_join);
    _camera = new Button(Button::Kind::outlined, QStringLiteral("With camera"), buttons);
    _camera->setCompact(true);
    _camera->setLineIcon(Icon::camera);
    connect(_camera, &QAbstractButton::clicked, this, [this] { _services.center.accept(_party, true); });
    flow->addWidget(_camera);
    _later = new Button(Button::Kind::text, QStringLiteral("Not now"), buttons);
    _later->setCompact(true);
    connect(_later, &QAbstractButton::clicked, this, [this] { _services.center.decline(_party); });
    flow->addWidget(_later);
    row->addLayout(column, 1);
    outer->addWidget(buttons);

    // 340 - 28 - 64 - 12 = 236 pixels. The 12 is the row's spacing set above, and the two must
    // change together.
    const int textWidth = cardWidth - 2 * inner - figureWidth - 12;
    _text->setText(cutToLines(_message, _text->font(), textWidth, messageLines));
    _text->setFixedWidth(textWidth);
    buttons->setFixedWidth(cardWidth - 2 * inner);
    // Comes after the text and both widths are set, since sizeHint asks the layout for its height.
    setFixedSize(sizeHint());

    connect(&_services.center, &WatchCenter::changed, this, &WatchInviteCard::_refresh);
    // The signal reports only later changes, so the buttons take their first state here.
    _refresh();

    // Without the animation the entrance counts as finished from the start. onStep is not set yet,
    // so this jump runs no step.
    _entrance.jump(1);
    if (!_services.reduced) {
        _fade = new QGraphicsOpacityEffect(this);
        _fade->setOpacity(0);
        setGraphicsEffect(_fade);
        _entrance.onStep = [this](double entrance) { _step(entrance); };
        _entrance.start(0, 1, entranceSeconds, clamp01);
    }
}

WatchInviteCard::~WatchInviteCard() = default;

// The width is 340 + 2 * 14 = 368, shadow included. The height depends on it when something in the
// layout wraps.
QSize WatchInviteCard::sizeHint() const
{
    const int width = cardWidth + 2 * shadow;
    const QLayout *content = layout();
    const int height = content->hasHeightForWidth() ? content->totalHeightForWidth(width) : content->totalSizeHint().height();
    return {width, height};
}

QString WatchInviteCard::message() const
{
    return _text->text();
}

void WatchInviteCard::place(const QPoint &home)
{
    _home = home;
    // Working from the tween's current value lets the owner call this in mid-entrance, for example
    // on a resize, without a jump to the end. At eased 0 the card is 40 pixels below home, at 0.5
    // it is 20 below, and a value of 1.1 would put it 4 above.
    const double eased = RisingEmojiMotion::elasticOut(_entrance.value());
    move(_home + QPoint(0, qRound(rise * (1 - eased))));
}

void WatchInviteCard::_step(double entrance)
{
    const double eased = RisingEmojiMotion::elasticOut(entrance);
    if (_fade)
        _fade->setOpacity(std::clamp(eased, 0.0, 1.0));
    place(_home);
    if (entrance >= 1) {
        // Settled: drawn directly again.
        setGraphicsEffect(nullptr);
        // The widget owned the effect and has just deleted it, so the pointer must be cleared
        // before anything tests it again.
        _fade = nullptr;
    }
}

void WatchInviteCard::_refresh()
{
    // Not now stays enabled while the center is busy, so an invitation can still be declined.
    const bool busy = _services.center.busy();
    _join->setEnabled(!busy);
    _camera->setEnabled(!busy);
}

void WatchInviteCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(shadow, shadow, -shadow, -shadow);
    // A raised shadow: thin rings fading out from the card's edge, a little lower than the card.
    painter.setBrush(Qt::NoBrush);
    for (int ring = 1; ring < shadow; ++ring) {
        // The strength falls with the square of the distance: ring 1 has alpha 29, ring 7 has 8,
        // and rings 12 and 13 round down to 0. Those last two would reach past the widget's bottom
        // edge.
        const double fade = 1.0 - double(ring) / shadow;
        painter.setPen(QPen(QColor(0x2A, 0x14, 0x2C, int(34 * fade * fade)), 1.0));
        // The half pixels centre the one-pixel pen on whole pixels, and top and bottom are both
        // shifted down by 3. The radius grows with the ring to keep the corners parallel.
        painter.drawRoundedRect(box.adjusted(-ring + 0.5, -ring + 3.5, ring - 0.5, ring + 2.5), 20 + ring, 20 + ring);
    }
    QPainterPath card;
    card.addRoundedRect(box, 20, 20);
    // Filled after the rings, because the shift puts the tops of the first ones inside the card.
    painter.fillPath(card, theme().card());
    painter.setPen(QPen(theme().divider(), 1));
    painter.drawPath(card);
}

} // namespace zq
