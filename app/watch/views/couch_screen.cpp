/*
 * Lays out the Couch lobby: the marquee, the open room's card, invitations, the friend picker, the
 * ways to watch and, with a bridge, the extension card. The constructor builds the fixed parts
 * once. After that, changes of WatchCenter or AppState and picks by the user lead to _rebuild(),
 * which shows, hides and enables parts and refreshes the invitation rows and friend chips. The
 * picks are held here in _picked; rooms, invitations and friends are read afresh from the two
 * services, and the buttons hand their work to WatchCenter.
 */
#include "app/watch/views/couch_screen.h"

#include "app/avatars/views/character_view.h"
#include "app/state/app_state.h"
#include "app/ui/controls/button.h"
#include "app/ui/controls/elided_label.h"
#include "app/ui/controls/flow_layout.h"
#include "app/ui/controls/plain_label.h"
#include "app/ui/controls/rounded_panel.h"
#include "app/ui/theme.h"
#include "app/watch/couch_name.h"
#include "app/watch/views/extension_setup.h"
#include "app/watch/views/fairy_lights.h"
#include "app/watch/views/mini_curtain.h"
#include "app/watch/watch_center.h"
#include "zq_watch/browser_bridge.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QJsonDocument>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zq {

namespace {

// The theatre's backdrop, as behind the watch screen.
const QColor backdrop(0x2A, 0x14, 0x2C);
const QColor backdropLight(0x45, 0x22, 0x44);
const QColor marqueeInk(0xFF, 0xF1, 0xD6);
const QColor marqueeSoft(0xE6, 0xCF, 0xE0);
constexpr int marqueeHeight = 150;
constexpr qreal marqueeRadius = 22;
constexpr int chipFigure = 22;
constexpr int chipNameWidth = 160;

// A character as CharacterView draws it at `size`, scaled down to fit a box.
double fittedSize(double width, double height)
{
    // Takes the stricter of the two limits: for a box of 22 by 22 px, 22 / 1.4 is 15.7 and 22 /
    // 1.5 is 14.7, so the height decides.
    return std::min(width / 1.4, height / 1.5);
}

// The white card the lobby is built of: rounded, a thin border, 16 px inside.
RoundedPanel *card(QWidget *parent, QBoxLayout *content)
{
    RoundedPanel *panel = RoundedPanel::borderedCard(parent);
    content->setContentsMargins(16, 16, 16, 16);
    // Hands the layout to the panel and moves widgets already in it under the panel, so callers
    // may fill the layout before or after this call.
    panel->setLayout(content);
    return panel;
}

QLabel *heading(const QString &text, QWidget *parent)
{
    return plainLabel(text, TextStyle::title, theme().ink(), parent);
}

QLabel *emojiLabel(const QString &emoji, int pixels, QWidget *parent)
{
    QLabel *label = plainLabel(emoji, TextStyle::body, theme().ink(), parent);
    QFont font = label->font();
    // The emoji face comes first, so a symbol that both faces have is taken from it.
    font.setFamilies({theme().emojiFamily, theme().sansFamily});
    font.setPixelSize(pixels);
    label->setFont(font);
    return label;
}

// The banner at the top: the dark theatre with lights across its top, a small curtain at each side
// and the title in the middle.
class Marquee : public QWidget {
public:
    Marquee(Timers &timers, bool reduced, QWidget *parent) : QWidget(parent)
    {
        setFixedHeight(marqueeHeight);
        setAccessibleName(QStringLiteral("Couch marquee"));
        _left = new MiniCurtain(this);
        _right = new MiniCurtain(this);
        // The lights always run here: the lobby has no stage to keep still.
        _lights = new FairyLights(timers, reduced, this);
        auto *column = new QVBoxLayout(this);
        // The side margins hold the words 8 px clear of the curtains.
        column->setContentsMargins(MiniCurtain::stripWidth + 8, 20, MiniCurtain::stripWidth + 8, 12);
        column->setSpacing(6);
        column->addStretch(1);
        QLabel *title = plainLabel(QStringLiteral("🛋️ Couch"), TextStyle::headline, marqueeInk, this);
        // The words in the text face, the sofa from the emoji face.
        QFont bold = title->font();
        bold.setFamilies({theme().sansFamily, theme().emojiFamily});
        bold.setPixelSize(30);
        bold.setBold(true);
        title->setFont(bold);
        QPalette ink = title->palette();
        ink.setColor(QPalette::WindowText, marqueeInk);
        title->setPalette(ink);
        title->setAlignment(Qt::AlignHCenter);
        column->addWidget(title);
        QLabel *line = plainLabel(QStringLiteral("Watch together, talk together, from anywhere."), TextStyle::body, marqueeSoft, this);
        line->setAlignment(Qt::AlignHCenter);
        line->setWordWrap(true);
        column->addWidget(line);
        column->addStretch(1);
        _corners = new Corners(this);
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // These four children are not in the layout, so they are placed by hand on each new size.
        _left->setGeometry(0, 0, MiniCurtain::stripWidth, height());
        _right->setGeometry(width() - MiniCurtain::stripWidth, 0, MiniCurtain::stripWidth, height());
        _lights->setGeometry(0, 4, width(), FairyLights::stripHeight);
        _corners->setGeometry(rect());
        // Keeps the mask topmost, whatever order the children were made in.
        _corners->raise();
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient fill(0, 0, 0, height());
        fill.setColorAt(0, backdropLight);
        fill.setColorAt(1, backdrop);
        QPainterPath rounded;
        rounded.addRoundedRect(QRectF(rect()), marqueeRadius, marqueeRadius);
        painter.fillPath(rounded, fill);
    }

private:
    // The page's colour outside the rounded corners, over the curtains and the lights, so that
    // the corners stay smooth.
    class Corners : public QWidget {
    public:
        // The mask covers the whole banner, so it lets the mouse through to what lies below.
        explicit Corners(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

    protected:
        void paintEvent(QPaintEvent *) override
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath outside;
            outside.addRect(QRectF(rect()));
            QPainterPath rounded;
            rounded.addRoundedRect(QRectF(rect()), marqueeRadius, marqueeRadius);
            // The full rectangle less the rounded one leaves just the four corner pieces. The
            // radius must match the one in Marquee::paintEvent(), or a rim would show.
            painter.fillPath(outside.subtracted(rounded), theme().window());
        }
    };

    MiniCurtain *_left;
    MiniCurtain *_right;
    FairyLights *_lights;
    Corners *_corners;
};

// A friend to pick: their small character and name in a selectable pill.
class FriendChip : public QAbstractButton {
public:
    FriendChip(const Profile &person, const QString &name, MotionServices motion, QWidget *parent)
        : QAbstractButton(parent), _id(person.id())
    {
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(name);
        setFont(theme().font(TextStyle::label));
        // The cut name is both drawn and measured for the chip's width, while the accessible name
        // keeps the full text.
        _name = fontMetrics().elidedText(name, Qt::ElideRight, chipNameWidth);
        setText(_name);
        _figure = new CharacterView(CharacterView::Values{.profile = person, .gesture = std::nullopt, .size = fittedSize(chipFigure, chipFigure), .reduced = true},
                                    motion, this);
        // Lets a click on the figure reach the button.
        _figure->setAttribute(Qt::WA_TransparentForMouseEvents);
        const QSize figure = _figure->sizeHint();
        _figure->setGeometry(10 + (chipFigure - figure.width()) / 2, (height() - figure.height()) / 2, figure.width(),
                             figure.height());
    }
    const QString &id() const { return _id; }

    // Left padding, figure, gap, name and right padding: a name of 160 px gives 10 + 22 + 8 + 160
    // + 14 = 214 px.
    QSize sizeHint() const override { return {10 + chipFigure + 8 + fontMetrics().horizontalAdvance(_name) + 14, 36}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        const QSize figure = _figure->sizeHint();
        _figure->setGeometry(10 + (chipFigure - figure.width()) / 2, (height() - figure.height()) / 2, figure.width(),
                             figure.height());
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Drawn half a pixel in from the edge, a 1 px line fills whole pixels and is not clipped.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath pill;
        pill.addRoundedRect(box, box.height() / 2, box.height() / 2);
        painter.setPen(QPen(isChecked() ? theme().accent() : theme().divider(), isChecked() ? 1.5 : 1));
        painter.setBrush(isChecked() ? theme().selected() : theme().card());
        painter.drawPath(pill);
        // The focus ring follows the same outline without a brush, so the fill below it still
        // tells whether the chip is checked.
        if (hasFocus()) {
            painter.setPen(QPen(theme().focus(), 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(pill);
        }
        painter.setPen(isChecked() ? theme().accent() : theme().ink());
        // The name starts at 40 px, past the figure, and may run to 10 px from the right edge.
        // sizeHint() reserves 14 there, which leaves 4 px to spare.
        painter.drawText(QRectF(10 + chipFigure + 8, 0, width() - (10 + chipFigure + 8) - 10, height()),
                         Qt::AlignVCenter | Qt::AlignLeft, _name);
    }

private:
    QString _id;
    QString _name;
    CharacterView *_figure;
};

// Whether an extension is connected, as a small coloured pill.
class Pill : public QLabel {
public:
    explicit Pill(QWidget *parent) : QLabel(parent)
    {
        setTextFormat(Qt::PlainText);
        QFont font = theme().font(TextStyle::small);
        font.setBold(true);
        setFont(font);
        setContentsMargins(10, 3, 10, 3);
        setAlignment(Qt::AlignCenter);
    }
    // Sets text, accessible name and ink together; paintEvent() picks its tint from the same flag.
    void setConnected(bool connected)
    {
        _connected = connected;
        setText(connected ? QStringLiteral("Connected") : QStringLiteral("Not added yet"));
        setAccessibleName(text());
        QPalette ink = palette();
        ink.setColor(QPalette::WindowText, connected ? QColor(0x2E, 0x7D, 0x4F) : theme().accent());
        setPalette(ink);
        update();
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = _connected ? theme().success() : theme().accent();
        fill.setAlphaF(0.16);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        // QLabel opens a painter of its own on this widget, and a widget takes one painter at a
        // time, so this one ends before the label draws its words over the fill.
        painter.end();
        QLabel::paintEvent(event);
    }

private:
    bool _connected = false;
};

} // namespace

CouchScreen::CouchScreen(CouchServices services, QWidget *parent) : QWidget(parent), _services(services)
{
    setAccessibleName(QStringLiteral("Couch"));
    const Theme &t = theme();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The page follows the viewport's width and its texts wrap into it, which is why the
    // horizontal bar can stay off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto *page = new QWidget;
    page->setAutoFillBackground(true);
    QPalette paper = page->palette();
    paper.setColor(QPalette::Window, t.window());
    page->setPalette(paper);
    _column = new QVBoxLayout(page);
    _column->setContentsMargins(28, 24, 28, 28);
    _column->setSpacing(14);
    scroll->setWidget(page);

    _column->addWidget(_buildMarquee());
    // The column already puts 14 px between its items, so a spacer of 4 makes the gap under the
    // marquee 18.
    _column->addSpacing(18 - _column->spacing());

    auto *roomRow = new QHBoxLayout;
    roomRow->setSpacing(t.space.medium);
    roomRow->addWidget(emojiLabel(QStringLiteral("🍿"), 22, page));
    roomRow->addWidget(plainLabel(QStringLiteral("You are on the Couch right now."), TextStyle::bodyLarge, t.ink(), page), 1);
    _back = new Button(Button::Kind::filled, QStringLiteral("Back to it"), page);
    _back->setCompact(true);
    connect(_back, &QAbstractButton::clicked, this, [this] { _services.center.setFloating(false); });
    roomRow->addWidget(_back);
    _roomCard = card(page, roomRow);
    _roomCard->setAccessibleName(QStringLiteral("Open room"));
    _column->addWidget(_roomCard);

    _invites = new QVBoxLayout;
    _invites->setContentsMargins(0, 0, 0, 0);
    _invites->setSpacing(14);
    _column->addLayout(_invites);

    _column->addWidget(_buildPicking());
    _column->addWidget(_buildWays());
    // The bridge is looked at once, here: without one neither the pill nor the setup is made, and
    // pill() gives an empty string.
    if (_services.center.bridge())
        _column->addWidget(_buildExtension());
    _column->addStretch(1);

    // _rebuild() touches widgets made above, so the signals are connected and the first fill is
    // done only once they exist.
    connect(&_services.center, &WatchCenter::changed, this, &CouchScreen::_rebuild);
    connect(&_services.state, &AppState::changed, this, &CouchScreen::_rebuild);
    _rebuild();
}

CouchScreen::~CouchScreen() = default;

QWidget *CouchScreen::_buildMarquee()
{
    return new Marquee(_services.motion.timers, _services.reduced, this);
}

// Builds both the line for having no friends and the box of chips; later rebuilds decide which of
// them shows.
QWidget *CouchScreen::_buildPicking()
{
    const Theme &t = theme();
    auto *content = new QVBoxLayout;
    content->setSpacing(0);
    RoundedPanel *panel = card(this, content);
    panel->setAccessibleName(QStringLiteral("Who’s coming?"));
    content->addWidget(heading(QStringLiteral("Who’s coming?"), panel));
    content->addSpacing(8);
    _noFriends = plainLabel(QStringLiteral("Add a friend first, from Chats."), TextStyle::body, t.softInk(), panel);
    content->addWidget(_noFriends);
    _chipBox = new QWidget(panel);
    _chipFlow = new FlowLayout(8, 8, _chipBox);
    _chipFlow->setContentsMargins(0, 0, 0, 0);
    content->addWidget(_chipBox);
    content->addSpacing(12);
    auto *buttons = new QWidget(panel);
    auto *flow = new FlowLayout(8, 6, buttons);
    flow->setContentsMargins(0, 0, 0, 0);
    _start = new Button(Button::Kind::filled, QStringLiteral("Start watching"), buttons);
    // The friends are gathered at the click from the current list, so someone picked who is no
    // longer a friend is left out, and they go in the order of that list, not of picking. The same
    // handler serves an open room, for which _rebuild() labels the button as inviting.
    connect(_start, &QAbstractButton::clicked, this, [this] {
        QList<Profile> friends;
        for (const Profile &person : _services.state.friends()) {
            if (_picked.contains(person.id()))
                friends.append(person);
        }
        _services.center.startWith(friends, false);
    });
    flow->addWidget(_start);
    _camera = new Button(Button::Kind::outlined, QStringLiteral("Start with my camera on"), buttons);
    _camera->setLineIcon(Icon::camera);
    // Gathers the friends as the other button does, but asks for the camera; _rebuild() disables
    // it while a room is open.
    connect(_camera, &QAbstractButton::clicked, this, [this] {
        QList<Profile> friends;
        for (const Profile &person : _services.state.friends()) {
            if (_picked.contains(person.id()))
                friends.append(person);
        }
        _services.center.startWith(friends, true);
    });
    flow->addWidget(_camera);
    content->addWidget(buttons);
    return panel;
}

QWidget *CouchScreen::_buildWays()
{
    const Theme &t = theme();
    auto *content = new QVBoxLayout;
    content->setSpacing(0);
    RoundedPanel *panel = card(this, content);
    panel->setAccessibleName(QStringLiteral("Ways to watch"));
    content->addWidget(heading(QStringLiteral("Ways to watch"), panel));
    content->addSpacing(6);
    struct Way {
        const char *emoji;
        const char *title;
        const char *detail;
    };
    // The texts are plain char literals that the loop reads as UTF-8, so the compiler has to store
    // literals in that encoding.
    static const Way ways[] = {
        {"📺", "Netflix, Prime Video, JioHotstar, YouTube…",
         "Each of you plays it in Chrome or Edge with your own account. The Vimbo Zorli extension keeps you in step."},
        {"🎞️", "A movie file or a video link", "Plays right inside the Couch. Files stay on each computer."},
        {"🖥️", "Share your screen", "Show photos, a website or a game. (Paid streaming shows black when shared.)"},
        {"⏱️", "On a TV or a phone", "“3, 2, 1, play!” together, with a shared clock."},
        {"💬", "Talk and see each other the whole time", "Voice and cameras go straight between your computers, encrypted."},
    };
    for (const Way &way : ways) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 6, 0, 6);
        row->setSpacing(t.space.medium);
        QLabel *emoji = emojiLabel(QString::fromUtf8(way.emoji), 22, panel);
        // One fixed width for the symbols lines up the texts of the rows, however wide an emoji
        // is.
        emoji->setFixedWidth(30);
        row->addWidget(emoji, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        // Wrapped, so a narrow panel keeps the whole card in sight.
        QLabel *title = plainLabel(QString::fromUtf8(way.title), TextStyle::label, t.ink(), panel);
        title->setWordWrap(true);
        texts->addWidget(title);
        QLabel *detail = plainLabel(QString::fromUtf8(way.detail), TextStyle::note, t.softInk(), panel);
        detail->setWordWrap(true);
        texts->addWidget(detail);
        row->addLayout(texts, 1);
        content->addLayout(row);
    }
    return panel;
}

QWidget *CouchScreen::_buildExtension()
{
    // The constructor calls this only when there is a bridge, and the dereference relies on that
    // check.
    BrowserBridge &bridge = *_services.center.bridge();
    auto *content = new QVBoxLayout;
    content->setSpacing(0);
    RoundedPanel *panel = card(this, content);
    panel->setAccessibleName(QStringLiteral("Browser extension"));
    auto *top = new QHBoxLayout;
    top->addWidget(heading(QStringLiteral("Browser extension"), panel));
    top->addStretch(1);
    auto *pill = new Pill(panel);
    _pill = pill;
    top->addWidget(pill, 0, Qt::AlignVCenter);
    content->addLayout(top);
    content->addSpacing(6);
    _setup = new ExtensionSetup(bridge, _services.motion.timers, _services.reduced, ExtensionSetup::Actions::system(), panel);
    content->addWidget(_setup);
    const auto refresh = [pill, &bridge] { pill->setConnected(bridge.connected()); };
    // With the pill as context the connection ends when the pill goes, so the handler cannot run
    // on a deleted pill.
    connect(&bridge, &BrowserBridge::changed, pill, refresh);
    refresh();
    return panel;
}

// Adds a friend to the picks or takes them out. At pickLimit a new pick is dropped, yet the
// rebuild must still run: the clicked chip has already checked itself, and _rebuildChips() sets it
// back.
void CouchScreen::toggle(const QString &friendId)
{
    if (_picked.contains(friendId))
        _picked.removeAll(friendId);
    else if (_picked.size() < pickLimit)
        _picked.append(friendId);
    _rebuild();
}

// Reads the chips back from the layout, so no second list has to be kept in step with it.
QList<QAbstractButton *> CouchScreen::chips() const
{
    QList<QAbstractButton *> all;
    for (int i = 0; i < _chipFlow->count(); ++i) {
        if (auto *chip = qobject_cast<QAbstractButton *>(_chipFlow->itemAt(i)->widget()))
            all.append(chip);
    }
    return all;
}

QWidget *CouchScreen::roomCard() const
{
    // isVisibleTo() asks whether the card would show if this screen were shown, so the answer
    // holds even while the screen itself is hidden.
    return _roomCard->isVisibleTo(this) ? _roomCard : nullptr;
}

QList<QWidget *> CouchScreen::inviteRows() const
{
    QList<QWidget *> rows;
    for (int i = 0; i < _invites->count(); ++i) {
        if (QWidget *row = _invites->itemAt(i)->widget())
            rows.append(row);
    }
    return rows;
}

QString CouchScreen::pill() const
{
    return _pill ? _pill->text() : QString();
}

void CouchScreen::_rebuild()
{
    const WatchCenter &center = _services.center;
    const bool open = center.room() != nullptr;
    _roomCard->setVisible(open);
    // With an open room that is not floating the card stays but loses its button.
    _back->setVisible(open && center.floating());
    _rebuildInvites();
    _rebuildChips();

    const QList<Profile> friends = _services.state.friends();
    _noFriends->setVisible(friends.isEmpty());
    // Looks only for picks that are still friends, as the click handlers do, so picks of former
    // friends alone leave both buttons off.
    bool anyPicked = false;
    for (const Profile &person : friends)
        anyPicked = anyPicked || _picked.contains(person.id());
    _start->setLabel(open ? QStringLiteral("Invite them") : QStringLiteral("Start watching"));
    // While the centre is busy both buttons are off, so a second click cannot call startWith()
    // again in the meantime.
    _start->setEnabled(anyPicked && !center.busy());
    _camera->setEnabled(anyPicked && !center.busy() && !open);
}

void CouchScreen::_rebuildChips()
{
    const QList<Profile> friends = _services.state.friends();
    // The key holds three strings per friend: the id, the shown name and the avatar as compact
    // JSON, so two friends give six. While it stays the same the chips are kept, and with them the
    // keyboard focus.
    QStringList key;
    for (const Profile &person : friends)
        key << person.id() << _services.state.displayName(person) << QString::fromUtf8(QJsonDocument(person.avatar()).toJson(QJsonDocument::Compact));
    if (key != _chipsFor) {
        _chipsFor = key;
        for (QAbstractButton *chip : chips()) {
            // Taken out of the layout at once, so chips() no longer finds it. Its deletion waits
            // for the event loop, because the chip may be the one whose click led here.
            _chipFlow->removeWidget(chip);
            chip->hide();
            chip->deleteLater();
        }
        for (const Profile &person : friends) {
            auto *chip = new FriendChip(person, _services.state.displayName(person), _services.motion, _chipBox);
            // Copied for the handler, as the loop's friend is gone by the time of a click.
            const QString id = person.id();
            connect(chip, &QAbstractButton::clicked, this, [this, id] { toggle(id); });
            _chipFlow->addWidget(chip);
        }
        _chipBox->setVisible(!friends.isEmpty());
    }
    // Runs even when the chips were kept, which makes _picked decide the marks. The cast holds
    // because only FriendChips are added to _chipFlow.
    for (QAbstractButton *chip : chips())
        chip->setChecked(_picked.contains(static_cast<FriendChip *>(chip)->id()));
}

// Drops the old rows and makes one for each current invitation on every call, so names and the
// busy state are up to date without a comparison.
void CouchScreen::_rebuildInvites()
{
    // takeAt() hands over the item but does not delete its widget. The item is deleted here, while
    // the row goes through deleteLater(), since a click on its own button may still be running.
    while (QLayoutItem *item = _invites->takeAt(0)) {
        if (QWidget *row = item->widget()) {
            row->hide();
            row->deleteLater();
        }
        delete item;
    }
    const Theme &t = theme();
    WatchCenter &center = _services.center;
    for (const WatchParty &party : center.invites()) {
        auto *content = new QHBoxLayout;
        content->setSpacing(t.space.medium);
        RoundedPanel *row = card(this, content);
        row->setAccessibleName(QStringLiteral("Invitation ") + party.id);
        content->addWidget(emojiLabel(QStringLiteral("🛋️"), 22, row));
        auto *text = new ElidedLabel(row);
        text->setFont(t.font(TextStyle::bodyLarge));
        // A long name is cut on its own, so the rest of the sentence still shows.
        const QString host = QFontMetrics(text->font()).elidedText(couchName(_services.state, party.host), Qt::ElideRight, 220);
        text->setFullText(host, QStringLiteral(" invited you to the Couch"));
        content->addWidget(text, 1);
        auto *join = new Button(Button::Kind::filled, QStringLiteral("Join"), row);
        join->setCompact(true);
        join->setEnabled(!center.busy());
        // The party is copied into the handler, so it does not depend on the list from invites()
        // staying as it is.
        connect(join, &QAbstractButton::clicked, this, [this, party] { _services.center.accept(party, false); });
        content->addWidget(join);
        auto *later = new Button(Button::Kind::text, QStringLiteral("Not now"), row);
        later->setCompact(true);
        connect(later, &QAbstractButton::clicked, this, [this, party] { _services.center.decline(party); });
        content->addWidget(later);
        _invites->addWidget(row);
    }
}

} // namespace zq
