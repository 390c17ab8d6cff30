/*
 * Lays out the header row of a watch screen and keeps its texts and menus in step with one room.
 * The constructor builds the widgets once and ends with refresh(), which rereads the room, its
 * party and the app's snapshot and rewrites the texts and the invite menu. Nothing here subscribes
 * to the room or the center, so the bar shows a change only after refresh() is called. Menu
 * actions go straight to the WatchCenter, which does the inviting and leaving.
 */
#include "app/watch/views/watch_top_bar.h"

#include "app/state/app_state.h"
#include "app/ui/controls/elided_label.h"
#include "app/ui/controls/menu.h"
#include "app/ui/icons.h"
#include "app/ui/theme.h"
#include "app/watch/views/room_paint.h"
#include "app/watch/views/watch_screen.h"
#include "app/watch/watch_center.h"
#include "zq_watch/watch_room.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace zq {

namespace {

// A pill with an icon and a label that opens its menu under itself.
class Pill : public QAbstractButton {
public:
    Pill(Icon icon, const QString &label, bool danger, QWidget *parent) : QAbstractButton(parent), _icon(icon), _danger(danger)
    {
        setText(label);
        setToolTip(label);
        setCursor(Qt::PointingHandCursor);
        setFont(roomFont(13, QFont::DemiBold));
        setFixedHeight(34);
        // Left margin 14, icon 18, gap 8 and right margin 16 surround the text, so a label 50 wide
        // gives a pill of 106. The width is measured once, after setFont(), and does not follow a
        // later setText().
        setFixedWidth(QFontMetrics(font()).horizontalAdvance(label) + 14 + 18 + 8 + 16);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        QColor face = _danger ? darkTheme().dangerFace() : darkTheme().controlFace();
        // Hovering adds 34 to the face's alpha, capped at 255: 40 becomes 74, while an opaque face
        // stays as it is.
        if (underMouse())
            face.setAlpha(std::min(255, face.alpha() + 0x22));
        painter.setBrush(face);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        Icons::paintBold(painter, _icon, QRectF(14, (height() - 18) / 2.0, 18, 18), darkTheme().ink());
        painter.setPen(darkTheme().ink());
        // The text starts at 40, the sum of the margin, icon and gap used in the constructor; the
        // two places must change together.
        painter.drawText(QRectF(14 + 18 + 8, 0, width() - 40, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
    // The face depends on underMouse(), so both crossings ask for a repaint.
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }

private:
    Icon _icon;
    bool _danger;
};

QLabel *plain(const QString &text, const QFont &font, const QColor &colour, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // Without this, QLabel would detect markup in the text and render it as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, colour);
    label->setPalette(colours);
    return label;
}

} // namespace

WatchTopBar::WatchTopBar(CouchServices services, WatchRoom &room, QWidget *parent)
    : QWidget(parent), _services(services), _room(room), _subtitle(new ElidedLabel(this)), _status(new ElidedLabel(this)),
      _invite(new Pill(Icon::addPerson, tr("Invite"), false, this)), _leave(new Pill(Icon::logOut, tr("Leave"), true, this)),
      _inviteMenu(new Menu(this)), _leaveMenu(new Menu(this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(20, 6, 20, 6);
    row->setSpacing(12);
    row->addWidget(plain(QStringLiteral("🍿"), emojiFont(28), darkTheme().ink(), this));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    titles->addWidget(plain(tr("Couch"), roomFont(18, QFont::Bold), darkTheme().ink(), this));
    _subtitle->setFont(roomFont(12));
    QPalette soft = _subtitle->palette();
    soft.setColor(QPalette::WindowText, darkTheme().softInk());
    _subtitle->setPalette(soft);
    _subtitle->setAccessibleName(tr("Seats"));
    titles->addWidget(_subtitle);
    row->addLayout(titles, 1);
    _status->setFont(roomFont(12, QFont::DemiBold));
    QPalette warm = _status->palette();
    warm.setColor(QPalette::WindowText, darkTheme().highlight());
    _status->setPalette(warm);
    _status->setAccessibleName(tr("Status"));
    _status->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The status and the titles both have stretch 1, so they share the width the pills leave over;
    // a hidden status takes no room.
    row->addWidget(_status, 1, Qt::AlignRight | Qt::AlignVCenter);
    _invite->setToolTip(tr("Invite a friend"));
    _invite->setAccessibleName(tr("Invite"));
    row->addWidget(_invite);
    _leave->setAccessibleName(tr("Leave"));
    row->addWidget(_leave);

    connect(_invite, &QAbstractButton::clicked, this, [this] { _inviteMenu->popup(_invite->mapToGlobal(QPoint(0, _invite->height() + 4))); });
    connect(_leave, &QAbstractButton::clicked, this, [this] {
        // Filled again just before opening, because refresh() leaves this menu alone and the host
        // may have changed. It must come before sizeHint(), which lines up the right edges: a pill
        // 90 wide and a menu 200 wide open at x = -110.
        _fillLeaveMenu();
        _leaveMenu->popup(_leave->mapToGlobal(QPoint(_leave->width() - _leaveMenu->sizeHint().width(), _leave->height() + 4)));
    });
    _fillLeaveMenu();
    refresh();
}

QString WatchTopBar::subtitle() const
{
    return _subtitle->fullText();
}

void WatchTopBar::_fillLeaveMenu()
{
    _leaveMenu->clear();
    WatchCenter &center = _services.center;
    _leaveMenu->addAction(tr("Leave the party"), this, [&center] { center.leave(false); });
    // isHost() is false while there is no snapshot, so the second entry is missing then too.
    if (center.isHost(_room)) {
        QAction *end = _leaveMenu->addAction(tr("End it for everyone"), this, [&center] { center.leave(true); });
        Menu::markWarning(end);
    }
}

void WatchTopBar::refresh()
{
    const QStringList people = _room.people();
    const WatchParty party = WatchScreen::partyOf(_services.center, _room);
    const QString count = QString::number(people.size()) + tr(" of ") + QString::number(party.maxPeople);
    const std::optional<WatchMedia> &media = _room.media();
    // With two people in a party for six this reads “Title” · 2 of 6 seats, or 2 of 6 seats taken
    // when nothing is on.
    _subtitle->setFullText(media ? QStringLiteral("“") + media->title + QStringLiteral("” · ") + count + tr(" seats")
                                 : count + tr(" seats taken"));
    _status->setFullText(_room.statusText().value_or(QString()));
    _status->setVisible(_room.statusText().has_value());

    // Friends who are neither here nor already asked.
    QList<Profile> candidates;
    // Without a snapshot the candidate list stays empty, which also hides the invite pill below.
    if (const std::optional<Snapshot> &snapshot = _services.state.snapshot()) {
        for (const Profile &friendProfile : snapshot->connections) {
            const QString id = friendProfile.id();
            const bool here = people.contains(id, Qt::CaseInsensitive);
            const bool member = std::any_of(party.members.begin(), party.members.end(),
                                            [&](const WatchMember &m) { return m.id.compare(id, Qt::CaseInsensitive) == 0; });
            if (!here && !member)
                candidates.append(friendProfile);
        }
    }
    _inviteMenu->clear();
    WatchCenter &center = _services.center;
    // A single ampersand in a Qt action's text marks a shortcut letter, so "Tom & Ann" is passed
    // as "Tom && Ann". The candidate is captured by value because the list ends with this call.
    for (const Profile &candidate : candidates)
        _inviteMenu->addAction(QString(_services.state.displayName(candidate)).replace(QLatin1Char('&'), QStringLiteral("&&")), this, [&center, candidate] { center.invite(candidate); });
    // The limit counts the party's members, not the people in the room: with 2 people, 4 members
    // and a maximum of 4 the pill is hidden although the subtitle says 2 of 4.
    _invite->setVisible(party.members.size() < party.maxPeople && !candidates.isEmpty());
}

} // namespace zq
