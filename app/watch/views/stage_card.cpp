/*
 * Fills the stage while no film is showing: it waits, offers ways to choose something, or asks for
 * the user's own copy. refresh() derives the view from the room and the card's own state and
 * rebuilds the content when its signature has changed. The buttons start coroutines that first ask
 * for a file or a text; those that then have to wait for the room go through _run(), which shows
 * the card as busy and keeps the resulting message. A token of _lifetime tells them after a wait
 * whether the card still exists.
 */
#include "app/watch/views/stage_card.h"

#include "app/state/app_state.h"
#include "app/ui/controls/ask_for_one_file.h"
#include "app/ui/controls/button.h"
#include "app/ui/controls/sheet.h"
#include "app/ui/controls/text_field.h"
#include "app/ui/theme.h"
#include "app/watch/couch_text.h"
#include "app/watch/views/extension_setup_dialog.h"
#include "app/watch/views/popcorn.h"
#include "app/watch/views/stage_card_frame.h"
#include "app/watch/views/stage_line.h"
#include "app/watch/watch_center.h"
#include "zq_watch/browser_bridge.h"
#include "zq_watch/browser_player.h"
#include "zq_watch/room_player.h"
#include "zq_watch/watch_room.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zq {

namespace {

constexpr int cardWidth = 400;
constexpr int answerPlay = 1;

// A choice of the card: the emoji before its label, the label alone as its name.
Button *choice(Button::Kind kind, const QString &icon, const QString &label, QWidget *parent)
{
    auto *button = new Button(kind, icon.isEmpty() ? label : icon + QStringLiteral("  ") + label, parent);
    // Keeps the emoji out of what a screen reader says.
    button->setAccessibleName(label);
    return button;
}

// Asks for one line in a sheet; none when cancelled.
QCoro::Task<std::optional<QString>> askLine(QWidget *context, QString title, QString hint, QString explanation, QString action)
{
    // The texts are taken by value, so they live in the coroutine however long the sheet stays
    // open.
    auto *sheet = new Sheet(context, title);
    TextField::Options options;
    options.showLabel = false;
    options.hint = hint;
    auto *field = new TextField(hint, options, sheet->card());
    sheet->body()->addWidget(field);
    sheet->addText(explanation);
    sheet->addAction(Button::Kind::text, QObject::tr("Cancel"), Sheet::cancelled);
    sheet->setMainButton(sheet->addAction(Button::Kind::filled, action, answerPlay));
    QString typed;
    // The text is copied the moment the sheet is answered, so the code after the wait need not
    // touch the field. The captured variable belongs to the suspended coroutine and lasts through
    // the wait.
    QObject::connect(sheet, &Sheet::answered, field, [field, &typed](int) { typed = field->text(); });
    sheet->open();
    field->edit()->setFocus(Qt::OtherFocusReason);
    const int answer = co_await sheet->answer();
    if (answer != answerPlay)
        co_return std::nullopt;
    // May be empty: _askLink() turns blank text away, while _askCountdown() accepts it.
    co_return typed;
}

} // namespace

// An empty pickFile is replaced by the file dialog, so _pickFile can be called without a test.
StageCard::StageCard(CouchServices services, WatchRoom &room, PickVideoFile pickFile, QWidget *parent)
    : QWidget(parent), _services(services), _room(room), _pickFile(pickFile ? std::move(pickFile) : PickVideoFile(&StageCard::pickWithDialog))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    refresh();
}

StageCard::~StageCard()
{
    // From here on the tokens held by waiting coroutines report that the card is gone, and they
    // return without touching it.
    _lifetime.end();
}

QCoro::Task<std::optional<QString>> StageCard::pickWithDialog(QWidget *context)
{
    return askForOneFile(context, QObject::tr("Choose a film"),
                         QObject::tr("Videos") + QStringLiteral(" (*.mp4 *.mkv *.mov *.m4v *.webm *.avi *.ts)"));
}

StageCard::View StageCard::_view() const
{
    // The order of the tests decides: joining comes before everything else, and a running action
    // or a loading player hides the choices even if no media is set. When media is set and no copy
    // is missing, the card goes on showing that the film is getting ready.
    RoomPlayer *player = _room.player();
    if (_room.status() == RoomStatus::joining)
        return View::joining;
    if (_busy || (player && player->loading()))
        return View::loading;
    if (!_room.media())
        return View::choose;
    if (_room.needsMyCopy())
        return View::copy;
    return View::loading;
}

void StageCard::refresh()
{
    const View view = _view();
    // The signature holds the view and what _build() shows in it. Anything new that the content
    // depends on must be added here, or the card will keep showing the old state.
    QString signature = QString::number(int(view));
    // Two digits, for being alone and for having a browser player: alone without one adds "10".
    if (view == View::choose)
        signature += QString::number(_room.alone()) + QString::number(_room.browserPlayer() != nullptr);
    if (view == View::copy && _room.media())
        signature += _room.media()->by + QLatin1Char('\n') + _room.media()->title;
    if (view == View::loading) {
        RoomPlayer *player = _room.player();
        signature += QString::number(_busy) + (player ? player->error().value_or(QString()) : QString());
    }
    // An unchanged signature keeps the present widgets, so frequent refreshes do not take the
    // focus from a button or restart the popcorn.
    if (signature != _signature)
        _build(view, signature);
    // The error is not part of the signature; its label is updated in place after each refresh.
    _showError();
}

QWidget *StageCard::_waiting(const QString &caption)
{
    return new Popcorn(caption, _services.motion.timers, _services.reduced);
}

void StageCard::_build(View view, const QString &signature)
{
    _signature = signature;
    // Later: the old view's button may be what led here.
    if (_content) {
        // Hidden at once, since the old content lives on until the event loop deletes it and would
        // otherwise share the layout with the new one.
        _content->hide();
        _content->deleteLater();
    }
    // The label belonged to the old content. The plain waiting view makes no new one, so the
    // pointer must not be left behind.
    _errorLabel = nullptr;
    const QString finding = tr("Finding your seats…");
    const QString ready = tr("Getting the film ready…");

    // Joining, a running action or a lack of media show the popcorn alone, without a place for an
    // error.
    if (view == View::joining || (view == View::loading && (_busy || !_room.media()))) {
        auto *holder = new QWidget(this);
        auto *column = new QVBoxLayout(holder);
        column->addStretch(1);
        column->addWidget(_waiting(view == View::joining ? finding : ready));
        column->addStretch(1);
        _content = holder;
        layout()->addWidget(holder);
        return;
    }
    if (view == View::loading) {
        RoomPlayer *player = _room.player();
        auto *holder = new QWidget(this);
        auto *column = new QVBoxLayout(holder);
        column->addStretch(1);
        // Here media is set and no action runs, so an error of the player can take the place of
        // the usual caption.
        column->addWidget(_waiting(player ? player->error().value_or(ready) : ready));
        _errorLabel = stageLine({}, 14, QFont::DemiBold, darkTheme().danger(), holder);
        column->addWidget(_errorLabel);
        column->addStretch(1);
        _content = holder;
        layout()->addWidget(holder);
        return;
    }

    auto *frame = new StageCardFrame(cardWidth, this);
    QWidget *card = frame->card();
    QVBoxLayout *lines = frame->lines();
    if (view == View::choose) {
        lines->addWidget(stageLine(tr("What are we watching?"), 22, QFont::Bold, darkTheme().onCard(), card));
        lines->addWidget(stageLine(_room.alone() ? tr("Pick something while your friend comes in.") : tr("Pick something for everyone."), 14,
                              QFont::Normal, darkTheme().softOnCard(), card));
        lines->addSpacing(4);
        Button *file = choice(Button::Kind::filled, QStringLiteral("🎞️"), tr("A movie file"), card);
        connect(file, &QAbstractButton::clicked, this, [this] { _chooseFile(false); });
        lines->addWidget(file);
        Button *link = choice(Button::Kind::outlined, QStringLiteral("🔗"), tr("A video link"), card);
        connect(link, &QAbstractButton::clicked, this, [this] { _askLink(); });
        lines->addWidget(link);
        // Whether this button is there is part of the signature, so it appears as soon as a
        // refresh finds a browser player.
        if (_room.browserPlayer()) {
            Button *stream = choice(Button::Kind::outlined, QStringLiteral("📺"), tr("Netflix, Prime & more"), card);
            connect(stream, &QAbstractButton::clicked, this, [this] { _stream(); });
            lines->addWidget(stream);
        }
        Button *tv = choice(Button::Kind::outlined, QStringLiteral("⏱️"), tr("On a TV or phone"), card);
        connect(tv, &QAbstractButton::clicked, this, [this] { _askCountdown(); });
        lines->addWidget(tv);
        lines->addSpacing(4);
        lines->addWidget(stageLine(tr("Files stay on your computer. Each friend picks their own copy, and Vimbo Zorli keeps you in step."), 12,
                              QFont::Normal, darkTheme().softOnCard(), card));
    } else {
        // _view() answers copy only after it has found media, and this runs within the same
        // refresh, so there is a value to read.
        const WatchMedia &media = *_room.media();
        const std::optional<Profile> chooser = _services.state.personById(media.by);
        const QString name = chooser ? _services.state.displayName(*chooser) : tr("Your friend");
        lines->addWidget(stageLine(name + tr(" picked “") + media.title + QStringLiteral("”"), 20, QFont::Bold, darkTheme().onCard(), card));
        lines->addWidget(stageLine(tr("Pick your copy of it on this computer."), 14, QFont::Normal, darkTheme().softOnCard(), card));
        lines->addSpacing(4);
        Button *mine = choice(Button::Kind::filled, QStringLiteral("🎞️"), tr("Pick my copy"), card);
        // true adds the user's own copy of the film already chosen; the button below passes false
        // and picks a new film for the room.
        connect(mine, &QAbstractButton::clicked, this, [this] { _chooseFile(true); });
        lines->addWidget(mine);
        Button *other = choice(Button::Kind::text, {}, tr("Choose something else for everyone"), card);
        connect(other, &QAbstractButton::clicked, this, [this] { _chooseFile(false); });
        lines->addWidget(other);
    }
    _errorLabel = stageLine({}, 13, QFont::DemiBold, theme().danger(), card);
    lines->addWidget(_errorLabel);
    _content = frame;
    layout()->addWidget(frame);
}

void StageCard::_showError()
{
    // There is no label in the plain waiting view. The message stays in _error and appears with
    // the next view that has one.
    if (!_errorLabel)
        return;
    _errorLabel->setText(_error.value_or(QString()));
    _errorLabel->setVisible(_error.has_value());
}

QCoro::Task<void> StageCard::_run(std::function<QCoro::Task<std::optional<QString>>()> action)
{
    // Taken before the wait, because after it the card's members may no longer be read.
    const LifetimeGuard::Token alive = _lifetime.token();
    // Set before the action starts, so refresh() replaces the buttons with popcorn while it runs.
    // The last action's error is cleared along with it.
    _busy = true;
    _error.reset();
    refresh();
    std::optional<QString> result;
    try {
        // Both the call and the wait are inside the try, so an exception from either becomes a
        // message and cannot leave the card busy.
        QCoro::Task<std::optional<QString>> running = action();
        result = co_await std::move(running);
    } catch (...) {
        result = WatchCenter::didNotWork();
    }
    if (!alive.alive())
        co_return;
    _busy = false;
    // An empty result clears the label; a text is shown by the refresh below, which also brings
    // the choices back if there is still no media.
    _error = result;
    refresh();
}

QCoro::Task<void> StageCard::_chooseFile(bool myCopy)
{
    const LifetimeGuard::Token alive = _lifetime.token();
    QCoro::Task<std::optional<QString>> picking = _pickFile(this);
    const std::optional<QString> path = co_await std::move(picking);
    // A cancelled dialog leaves the card as it was, with no busy state and no message.
    if (!alive.alive() || !path || path->isEmpty())
        co_return;
    // Named before the wait: temporaries inside a co_await are not safe with every compiler.
    WatchRoom *room = &_room;
    const QString chosen = *path;
    std::function<QCoro::Task<std::optional<QString>>()> action;
    if (myCopy)
        action = [room, chosen] { return room->pickMyCopy(chosen); };
    else
        action = [room, chosen] { return room->chooseFile(chosen, CouchText::fileTitle(chosen)); };
    QCoro::Task<void> running = _run(std::move(action));
    co_await std::move(running);
}

QCoro::Task<void> StageCard::_askLink()
{
    const LifetimeGuard::Token alive = _lifetime.token();
    QCoro::Task<std::optional<QString>> asking =
        askLine(this, tr("Paste a video link"), QStringLiteral("https://…/film.mp4"),
                tr("A direct link to a video file or stream. Everyone plays the same link."), tr("Play it"));
    const std::optional<QString> text = co_await std::move(asking);
    if (!alive.alive() || !text || text->trimmed().isEmpty())
        co_return;
    // The action captures the room and the link, not the card, so it does not depend on the card
    // while it runs.
    WatchRoom *room = &_room;
    const QString link = *text;
    std::function<QCoro::Task<std::optional<QString>>()> action = [room, link] { return room->chooseLink(link); };
    QCoro::Task<void> running = _run(std::move(action));
    co_await std::move(running);
}

QCoro::Task<void> StageCard::_stream()
{
    BrowserPlayer *browser = _room.browserPlayer();
    // Streaming needs a connected browser bridge. Without one the setup dialog opens, and _run()
    // is not involved. No token is taken, since neither path touches the card after its wait.
    if (browser && browser->bridge().connected()) {
        WatchRoom *room = &_room;
        std::function<QCoro::Task<std::optional<QString>>()> action = [room] { return room->chooseStream(); };
        QCoro::Task<void> running = _run(std::move(action));
        co_await std::move(running);
        co_return;
    }
    QCoro::Task<void> setup = showExtensionSetup(this, _services.center, _services.reduced);
    co_await std::move(setup);
}

QCoro::Task<void> StageCard::_askCountdown()
{
    const LifetimeGuard::Token alive = _lifetime.token();
    QCoro::Task<std::optional<QString>> asking =
        askLine(this, tr("What are you watching?"), tr("Panchayat, season 3, episode 2"),
                tr("Everyone opens it on their TV or app. You will press play together on “Go!”."), tr("Ready"));
    const std::optional<QString> text = co_await std::move(asking);
    if (!alive.alive() || !text)
        co_return;
    // Called directly and not through _run(): there is nothing to wait for, so the card does not
    // turn busy and gets no message.
    _room.chooseCountdown(*text);
}

} // namespace zq
