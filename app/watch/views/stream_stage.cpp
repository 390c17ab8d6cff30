/*
 * Shows the card for a film played in the members' browsers and rebuilds it when the facts behind
 * it change. refresh() first reads the room and the browser bridge, joins what it found into a
 * signature and stops if that equals the last one; otherwise it replaces the frame and adds the
 * lines from top to bottom. The buttons act on the room, the watch center or a dialog and leave
 * the card alone, so a later refresh() has to show the outcome.
 */
#include "app/watch/views/stream_stage.h"

#include "app/state/app_state.h"
#include "app/ui/controls/button.h"
#include "app/ui/theme.h"
#include "app/watch/couch_name.h"
#include "app/watch/views/extension_setup_dialog.h"
#include "app/watch/views/room_paint.h"
#include "app/watch/views/stage_card_frame.h"
#include "app/watch/views/stage_check.h"
#include "app/watch/views/stage_line.h"
#include "app/watch/views/watch_screen.h"
#include "app/watch/watch_center.h"
#include "zq_watch/browser_bridge.h"
#include "zq_watch/browser_player.h"
#include "zq_watch/messages.h"
#include "zq_watch/watch_room.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zq {

namespace {

// The title between quotation marks in at most two lines, cut with an ellipsis.
QString twoLines(const QString &text, const QFont &font, int width)
{
    // The first line takes as many characters as fit and then backs up to the last space, so no
    // word is split. With room for 12 characters, “The long road home” is first cut inside "road"
    // and then after "long", leaving "road home”" for the second line.
    const QFontMetrics metrics(font);
    QString first = text;
    int cut = 0;
    while (cut < text.size() && metrics.horizontalAdvance(text.left(cut + 1)) <= width)
        ++cut;
    if (cut >= text.size())
        return text;
    const int space = text.left(cut).lastIndexOf(QLatin1Char(' '));
    // A first word too wide for the line has no space to back up to and is cut where the width
    // ends.
    if (space > 0)
        cut = space + 1;
    return text.left(cut) + QLatin1Char('\n') + metrics.elidedText(text.mid(cut), Qt::ElideRight, width);
}

} // namespace

StreamStage::StreamStage(CouchServices services, WatchRoom &room, QWidget *parent)
    : QWidget(parent), _services(services), _room(room)
{
    new QVBoxLayout(this);
    layout()->setContentsMargins(0, 0, 0, 0);
    refresh();
}

StreamStage::~StreamStage()
{
    _lifetime.end();
}

QString StreamStage::iconOf(const QString &service)
{
    // The names must match exactly; a name not listed here, such as the "your browser" fallback in
    // refresh(), gets the television.
    if (service == QLatin1String("Netflix"))
        return QStringLiteral("🍿");
    if (service == QLatin1String("YouTube"))
        return QStringLiteral("▶️");
    if (service == QLatin1String("Prime Video"))
        return QStringLiteral("📦");
    return QStringLiteral("📺");
}

void StreamStage::refresh()
{
    const std::optional<WatchMedia> &media = _room.media();
    // With no media there is nothing to describe, and the last card and signature stay as they
    // were.
    if (!media)
        return;
    BrowserPlayer *browser = _room.browserPlayer();
    const bool connected = browser && browser->bridge().connected();
    const std::optional<QString> site = media->url ? streamingService(*media->url) : std::nullopt;
    const QString service = site.value_or(tr("your browser"));
    const bool mine = media->by.compare(_room.me(), Qt::CaseInsensitive) == 0;
    const QString who = mine ? tr("You") : couchName(_services.state, media->by);
    const std::optional<QString> pageUrl = browser ? browser->bridge().url() : std::nullopt;
    const std::optional<QString> pageSite = pageUrl ? streamingService(*pageUrl) : std::nullopt;
    // `site` is tested before the comparison because two empty optionals compare equal: an
    // unrecognised film and an unrecognised tab would otherwise count as in step. A tab on another
    // service than the film's gives false as well.
    const bool inStep = _room.player()->ready() && site && pageSite == site;
    const bool blocked = browser && browser->bridge().blocked();

    // Refreshes that leave these values alone keep the present widgets, so hover, focus and a
    // running fade are not lost.
    const QString signature = QStringList{media->title, service, who, QString::number(connected), QString::number(inStep),
                                          QString::number(blocked), QString::number(mine)}
                                  .join(QLatin1Char('\n'));
    if (signature == _signature)
        return;
    _signature = signature;
    // Hiding the old frame frees its place in the layout at once. Deleting it later lets a button
    // inside it finish handling its click, should that click have led here.
    if (_frame) {
        _frame->hide();
        _frame->deleteLater();
    }
    auto *frame = new StageCardFrame(420, this);
    _frame = frame;
    layout()->addWidget(frame);
    QWidget *card = frame->card();
    QVBoxLayout *lines = frame->lines();

    auto *icon = new QLabel(card);
    icon->setText(iconOf(service));
    icon->setFont(emojiFont(44));
    icon->setAlignment(Qt::AlignHCenter);
    lines->addWidget(icon);
    const QFont titleFont = roomFont(20, QFont::Bold);
    // The text width is the card's 420 px less its side margins of 24 px each.
    QLabel *title = stageLine(twoLines(QStringLiteral("“") + media->title + QStringLiteral("”"), titleFont, 420 - 48), 20, QFont::Bold,
                         darkTheme().onCard(), card);
    // twoLines() has already placed the break; wrapping as well could add a third line.
    title->setWordWrap(false);
    lines->addWidget(title);
    lines->addWidget(stageLine(who + tr(" picked this on ") + service + tr(". Everyone watches in their own browser, in step."), 13,
                          QFont::Normal, darkTheme().softOnCard(), card));
    lines->addSpacing(4);
    // The card is built anew on every change: a line that changed state turns its mark from what
    // the line in its place showed.
    QList<bool> checks;
    auto check = [&](bool done, const QString &text) {
        const std::optional<bool> was = checks.size() < _checks.size() ? std::optional<bool>(_checks.at(checks.size())) : std::nullopt;
        checks.append(done);
        lines->addWidget(new StageCheck(done, text, _services.motion.timers, _services.reduced, was, card));
    };
    check(connected, tr("Vimbo Zorli extension in your browser"));
    check(inStep, inStep ? tr("Your ") + service + tr(" tab is in step") : tr("Open it in your browser (your own ") + service + tr(" account)"));
    if (blocked)
        check(false, tr("Click play once in the browser tab, so it may play by itself"));
    // Stored only after the last line is made, because check() still reads the previous states
    // until then.
    _checks = checks;
    lines->addSpacing(4);

    if (!connected) {
        auto *add = new Button(Button::Kind::filled, QStringLiteral("🧩  ") + tr("Add the extension"), card);
        // The accessible name leaves out the emoji, which a screen reader would otherwise read
        // aloud.
        add->setAccessibleName(tr("Add the extension"));
        connect(add, &QAbstractButton::clicked, this, [this] { showExtensionSetup(this, _services.center, _services.reduced); });
        lines->addWidget(add);
    }
    // The member who picked the film is not offered this button. It is outlined while the
    // extension is absent, so that adding the extension stays the one filled choice.
    if (!inStep && !mine) {
        auto *open = new Button(connected ? Button::Kind::filled : Button::Kind::outlined, QStringLiteral("↗  ") + tr("Open on ") + service, card);
        open->setAccessibleName(tr("Open on ") + service);
        connect(open, &QAbstractButton::clicked, this, [this] { _room.openInBrowser(); });
        lines->addWidget(open);
    }
    if (_services.center.hasFloatingSwitch()) {
        auto *floatCall = new Button(Button::Kind::outlined, QStringLiteral("🫧  ") + tr("Float the call over the film"), card);
        floatCall->setAccessibleName(tr("Float the call over the film"));
        connect(floatCall, &QAbstractButton::clicked, this, [this] { _services.center.setFloating(true); });
        lines->addWidget(floatCall);
    }
    lines->addWidget(stageLine(tr("Talk freely: the film dips a little while friends speak. Headphones stop echoes."), 12, QFont::Normal,
                          darkTheme().softOnCard(), card));
}

} // namespace zq
