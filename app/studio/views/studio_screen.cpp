/*
 * Shows one of three avatar editors under a mode switch and keeps it in step with the profile, the
 * avatar store and the library of kept pictures. Each change signal from them, and each tap on the
 * switch, ends in _refresh, which works out the mode, rebuilds the content if the mode differs
 * from the one shown, and then updates that content in place. Edits go the other way: the editors
 * call StudioActions, and the screen redraws when the stores report a change. The asynchronous
 * calls may outlast the screen, so they hold a guarded pointer and test it before showing a
 * message.
 */
#include "app/studio/views/studio_screen.h"

#include "app/avatars/avatar_store.h"
#include "app/avatars/views/avatar_image.h"
#include "app/state/app_state.h"
#include "app/studio/library_shelf.h"
#include "app/studio/views/avatar_studio.h"
#include "app/studio/views/character_designer.h"
#include "app/studio/views/character_thumb.h"
#include "app/studio/views/design_tile.h"
#include "app/ui/controls/button.h"
#include "app/ui/controls/flow_layout.h"
#include "app/ui/controls/messenger.h"
#include "app/ui/controls/segmented_control.h"
#include "app/ui/controls/settings_card.h"
#include "app/ui/icons.h"
#include "app/ui/theme.h"

#include <QFile>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zq {

namespace {

// These names are the segment keys. The constructor's chosen handler finds the mode by comparing
// against them, so each must stay distinct.
QString modeName(StudioMode mode)
{
    switch (mode) {
    case StudioMode::person:
        return QStringLiteral("person");
    case StudioMode::animal:
        return QStringLiteral("animal");
    case StudioMode::ai:
        return QStringLiteral("ai");
    }
    return {};
}

// A kept picture: its main picture scaled to fit, and a cross at the top right that removes it.
class LibraryTile : public QAbstractButton {
public:
    LibraryTile(const ShelvedAvatar &saved, QWidget *parent) : QAbstractButton(parent)
    {
        setFixedSize(110, 120);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus); // a click selects; the focus ring is for the keyboard
        setAccessibleName(QObject::tr("Saved avatar %1").arg(saved.id));
        // A missing "main" entry gives an empty path. The read then yields a null image, and the
        // tile paints just its card.
        QImageReader reader(saved.files.value(QStringLiteral("main")));
        reader.setAutoTransform(true);
        const QSize full = reader.size();
        // The target size has to be set before read(), so that the picture is delivered small. The
        // 220 × 240 limit is twice the tile's size, which leaves detail for dense screens; a 1000
        // × 1000 picture comes out at 220 × 220.
        if (full.isValid())
            reader.setScaledSize(full.scaled(QSize(220, 240), Qt::KeepAspectRatio));
        _picture = reader.read();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Theme &t = theme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(t.divider(), 1));
        painter.setBrush(t.card());
        painter.drawRoundedRect(box, 12, 12);
        if (!_picture.isNull()) {
            // The box is 109 × 119 and loses 12 each way, leaving 97 × 107, so a square picture is
            // drawn 97 × 97. Smaller pictures are enlarged to fit as well.
            const QSizeF fitted = QSizeF(_picture.size()).scaled(box.size() - QSizeF(12, 12), Qt::KeepAspectRatio);
            const QRectF target(box.center().x() - fitted.width() / 2, box.center().y() - fitted.height() / 2,
                                fitted.width(), fitted.height());
            painter.drawImage(target, _picture);
        }
        if (hasFocus()) {
            painter.setPen(QPen(t.focus(), 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(box.adjusted(2, 2, -2, -2), 10, 10);
        }
    }

private:
    QImage _picture;
};

// The small round cross over a library tile.
class RemoveButton : public QAbstractButton {
public:
    explicit RemoveButton(QWidget *parent) : QAbstractButton(parent)
    {
        const QString tip = QObject::tr("Remove from this computer");
        setToolTip(tip);
        setAccessibleName(tip);
        setFixedSize(26, 26);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Theme &t = theme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(t.divider(), 1));
        painter.setBrush(t.card());
        painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        Icons::paint(painter, Icon::closeSmall, QRectF(5, 5, 16, 16), t.softInk());
    }
};

QLabel *plainLabel(const QString &text, TextStyle style, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Without this QLabel guesses the format, and text that looks like markup would be rendered as
    // rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(theme().font(style));
    return label;
}

} // namespace

StudioScreen::Parts StudioScreen::desktopParts()
{
    Parts parts;
    // The shelf is given the screen as its parent when the constructor calls this, so Qt's object
    // tree deletes it.
    parts.library = [](QObject *parent) -> AvatarShelf * { return LibraryShelf::inAppData(parent); };
    parts.wizard = [](const QString &spec, SavePictures save, QWidget *parent) -> QWidget * {
        return new AvatarStudio(spec, std::move(save), parent);
    };
    return parts;
}

StudioScreen::StudioScreen(AppState *state, AvatarStore *avatars, QString avatarSpec, QWidget *parent)
    : StudioScreen(state, avatars, std::move(avatarSpec), desktopParts(), MotionServices::system(), parent)
{
}

StudioScreen::StudioScreen(AppState *state, AvatarStore *avatars, QString avatarSpec, Parts parts,
                           MotionServices motion, QWidget *parent)
    : QWidget(parent), _state(state), _avatars(avatars), _avatarSpec(std::move(avatarSpec)), _parts(std::move(parts)),
      _motion(motion)
{
    const Theme &t = theme();
    setAccessibleName(tr("Studio"));
    t.apply(this);
    setAutoFillBackground(true);
    // The library comes first because StudioActions receives its pointer. It may stay null, in
    // which case nothing is loaded and no library card is built.
    if (_parts.library)
        _library = _parts.library(this);
    // Both stores are needed for actions. Without them mode() has no value and the page stays
    // hidden, which is why later code may use _actions and _state unchecked once a mode exists.
    if (_state && _avatars)
        _actions = std::make_unique<StudioActions>(*_state, *_avatars, _library);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(_scroll);
    auto *holder = new QWidget(_scroll);
    auto *holderRow = new QHBoxLayout(holder);
    holderRow->setContentsMargins(t.space.page, t.space.page, t.space.page, t.space.page);
    _page = new QWidget(holder);
    _page->setMaximumWidth(maxWidth);
    // Top alignment keeps a short page at its own height instead of stretching it down a tall
    // window.
    holderRow->addWidget(_page, 1, Qt::AlignTop);
    _scroll->setWidget(holder);
    // The viewport and the holder leave their backgrounds unfilled, so the screen's own background
    // shows through.
    _scroll->viewport()->setAutoFillBackground(false);
    holder->setAutoFillBackground(false);

    _column = new QVBoxLayout(_page);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    auto *title = new QLabel(tr("Studio"), _page);
    QFont bold = t.font(TextStyle::headline);
    bold.setWeight(QFont::Bold);
    title->setFont(bold);
    _column->addWidget(title);
    _column->addSpacing(6);
    auto *subtitle = plainLabel(tr("Choose how your friends see you."), TextStyle::body, _page);
    QPalette soft = subtitle->palette();
    soft.setColor(QPalette::WindowText, t.softInk());
    subtitle->setPalette(soft);
    _column->addWidget(subtitle);
    _column->addSpacing(16);
    _modes = new SegmentedControl(_page);
    _modes->addSegment(modeName(StudioMode::person), tr("Design a person"), Icon::person);
    _modes->addSegment(modeName(StudioMode::animal), tr("Animal friends"), Icon::paw);
    _modes->addSegment(modeName(StudioMode::ai), tr("Make with AI"), Icon::sparkles);
    auto *modeRow = new QHBoxLayout;
    modeRow->addWidget(_modes, 1);
    modeRow->addStretch(0);
    _column->addLayout(modeRow);
    _column->addSpacing(18);
    connect(_modes, &SegmentedControl::chosen, this, [this](const QString &value) {
        // The segment's key is turned back into a mode by trying each one; an unknown key matches
        // none and changes nothing.
        for (StudioMode mode : {StudioMode::person, StudioMode::animal, StudioMode::ai}) {
            if (modeName(mode) == value)
                choose(mode);
        }
    });
    _note = plainLabel(
        tr("You are using your own picture right now. Saving a look here switches you back to a drawn character."),
        TextStyle::small, _page);
    QFont semi = _note->font();
    semi.setWeight(QFont::DemiBold);
    _note->setFont(semi);
    QPalette accent = _note->palette();
    accent.setColor(QPalette::WindowText, t.accent());
    _note->setPalette(accent);
    _note->setContentsMargins(0, 0, 0, 14);
    _column->addWidget(_note);
    // This stretch has to stay the last item: _buildContent inserts the editor just before it, and
    // it takes up the spare height.
    _column->addStretch(1);

    if (_state)
        connect(_state, &AppState::changed, this, &StudioScreen::_refresh);
    if (_avatars)
        connect(_avatars, &AvatarStore::changed, this, &StudioScreen::_refresh);
    if (_library)
        connect(_library, &AvatarShelf::changed, this, &StudioScreen::_refresh);
    // The first fill comes last because _refresh uses the switch, the note and the column built
    // above.
    _refresh();
}

StudioScreen::~StudioScreen() = default;

std::optional<StudioMode> StudioScreen::mode() const
{
    // An empty own id means there is no profile, and this outranks even a mode the user has
    // tapped.
    if (!_actions || _actions->ownId().isEmpty())
        return std::nullopt;
    // A tapped mode wins over the one derived from the avatar, so saving an animal or a picture
    // does not move the user to another editor.
    if (_chosen)
        return _chosen;
    return studioModeFor(_actions->hasPicture(), CharacterLook::fromAvatar(_state->snapshot()->profile.avatar()));
}

void StudioScreen::choose(StudioMode mode)
{
    // From now on mode() returns this pick while there is a profile, instead of following the
    // avatar.
    _chosen = mode;
    _refresh();
}

bool StudioScreen::noteShown() const
{
    // Asks whether the note would show if the screen did, so the answer also holds before the
    // screen is on display.
    return _note->isVisibleTo(this);
}

void StudioScreen::_loadLibrary()
{
    if (!_library || !_actions)
        return;
    // Upper case makes the same id in another letter case count as already loaded.
    const QString own = _actions->ownId().toUpper();
    if (own.isEmpty() || own == _loadedFor)
        return;
    // Recorded before the load starts: a change signal during loading calls _refresh and comes
    // back here, and would otherwise start a second load. A failed load is therefore not repeated
    // for the same id either.
    _loadedFor = own;
    // The lambda captures nothing because the lambda object is gone after this statement while its
    // coroutine may still be suspended. Parameters are copied into the coroutine's frame and last
    // as long as it does; the other coroutine lambdas below follow the same rule.
    [](QPointer<AvatarShelf> library, QString code) -> QCoro::Task<void> {
        try {
            co_await library->load(code);
        } catch (const std::exception &) {
            // An unreadable library lists nothing; the studio works without it.
        }
    }(_library, own);
}

void StudioScreen::_refresh()
{
    const std::optional<StudioMode> current = mode();
    // Without a profile the screen is empty.
    if (!current) {
        _page->setVisible(false);
        return;
    }
    _page->setVisible(true);
    _loadLibrary();
    _modes->select(modeName(*current));
    // In AI mode the note stays hidden, since _refreshAi puts up a card about the user's own
    // picture there.
    _note->setVisible(_actions->hasPicture() && *current != StudioMode::ai);
    // The editor is kept while the mode stays the same, so a store change does not throw away its
    // widgets and what they hold.
    if (_shown != current)
        _buildContent(*current);
    switch (*current) {
    case StudioMode::person: {
        const CharacterLook look = CharacterLook::fromAvatar(_state->snapshot()->profile.avatar());
        // The designer needs a human look. For any other character it starts from "human-1" but
        // keeps the avatar's style.
        _designer->setStart(look.isHuman() ? look : CharacterLook(QStringLiteral("human-1"), look.style()));
        break;
    }
    case StudioMode::animal:
        _refreshAnimals();
        break;
    case StudioMode::ai:
        _refreshAi();
        break;
    }
}

void StudioScreen::_buildContent(StudioMode mode)
{
    const Theme &t = theme();
    if (_content) {
        // The old editor is taken out and deleted before the new one is added, so the column holds
        // one editor at a time and the closing stretch remains last.
        _column->removeWidget(_content);
        delete _content;
    }
    // These point into the content just deleted, so they are cleared; the chosen case below sets
    // the ones it needs again.
    _designer = nullptr;
    _animals.clear();
    _aiColumn = nullptr;
    _shown = mode;
    const CharacterLook look = CharacterLook::fromAvatar(_state->snapshot()->profile.avatar());
    StudioActions *actions = _actions.get();
    switch (mode) {
    case StudioMode::person: {
        const CharacterLook start = look.isHuman() ? look : CharacterLook(QStringLiteral("human-1"), look.style());
        // Saving is handed over as a callback, so the designer needs no knowledge of the stores.
        // The optional random source comes from the parts, and the clock and timers from the
        // motion services.
        _designer = new CharacterDesigner(
            start, [actions](CharacterLook next) { return actions->saveLook(next); }, _motion, _parts.random, _page);
        _content = _designer;
        break;
    }
    case StudioMode::animal: {
        auto *card = new SettingsCard(tr("Pick an animal friend"),
                                      tr("Tap one to become it. You can come back and design a person any time."), _page);
        auto *tiles = new FlowLayout(t.space.medium, t.space.medium);
        for (const AnimalFriend &animal : animalFriends()) {
            // Created without a parent; the tile adopts it in its constructor.
            auto *thumb = new CharacterThumb(CharacterLook(animal.id, look.style()), ThumbFocus::full);
            auto *tile = new DesignTile(120, 150, thumb, animal.name, _motion.clock, _motion.timers, card);
            const QString id = animal.id;
            connect(tile, &QAbstractButton::clicked, this, [this, actions, id] {
                // The guarded pointer turns null if the screen is closed during the wait, and the
                // message is then dropped. The id is passed by value so that it outlives the tile.
                [](QPointer<StudioScreen> screen, StudioActions *actions, QString id) -> QCoro::Task<void> {
                    const std::optional<QString> failure = co_await actions->pickAnimal(id);
                    if (failure && screen)
                        say(screen, *failure);
                }(this, actions, id);
            });
            tiles->addWidget(tile);
            // The list keeps the order of animalFriends(), since _refreshAnimals pairs tiles and
            // animals by index.
            _animals.append(tile);
        }
        card->addLayout(tiles);
        _content = card;
        break;
    }
    case StudioMode::ai: {
        _aiColumn = new QWidget(_page);
        auto *column = new QVBoxLayout(_aiColumn);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(t.space.large);
        // The wizard is optional: without a factory for it, this mode shows just the cards that
        // _refreshAi adds.
        if (!_wizard && _parts.wizard) {
            SavePictures save = [actions](QMap<QString, QByteArray> pictures) { return actions->saveWizard(pictures); };
            _wizard = _parts.wizard(_avatarSpec, save, _aiColumn);
        }
        if (_wizard) {
            _wizard->setParent(_aiColumn);
            column->addWidget(_wizard);
        }
        _content = _aiColumn;
        break;
    }
    }
    // Before the closing stretch.
    _column->insertWidget(_column->count() - 1, _content);
}

void StudioScreen::_refreshAnimals()
{
    const CharacterLook look = CharacterLook::fromAvatar(_state->snapshot()->profile.avatar());
    const bool picture = _actions->hasPicture();
    const QList<AnimalFriend> &animals = animalFriends();
    // Checking both lengths keeps the index inside each list.
    for (int index = 0; index < _animals.size() && index < animals.size(); ++index) {
        // With an own picture in use no tile is selected, even if the profile's look still names
        // an animal.
        _animals[index]->setSelected(!picture && look.character() == animals[index].id);
        // Carries a changed style over to the thumbnails. An equal look returns early in setLook,
        // so a refresh without a style change redraws no character.
        _animals[index]->thumb()->setLook(CharacterLook(animals[index].id, look.style()));
    }
}

void StudioScreen::_refreshAi()
{
    const Theme &t = theme();
    // The cast relies on _buildContent having given this widget a QVBoxLayout.
    auto *column = static_cast<QVBoxLayout *>(_aiColumn->layout());
    // A tap inside a card may be what changed the store: the old cards go once it has returned.
    for (QWidget *old : {_ownCard.data(), _libraryBox.data()}) {
        if (!old)
            continue;
        column->removeWidget(old);
        // Deletion waits for the event loop, so the old card is hidden at once; otherwise it could
        // still be seen alongside its replacement.
        old->hide();
        old->deleteLater();
    }
    _ownCard = nullptr;
    _libraryBox = nullptr;
    StudioActions *actions = _actions.get();
    // Counts the cards placed so far, which keeps them above the wizard. With both cards the order
    // is own picture 0, library 1, wizard 2; without an own picture the library card takes 0.
    int at = 0;
    if (_actions->hasPicture()) {
        auto *card = new SettingsCard(tr("Your own picture"), tr("This is how you look to your friends right now."),
                                      _aiColumn);
        auto *row = new QHBoxLayout;
        row->setSpacing(t.space.large);
        row->addWidget(new AvatarImage(_state->snapshot()->profile, 96, card));
        auto *leave = new Button(Button::Kind::outlined, tr("Go back to a drawn character"), card);
        leave->setCompact(true);
        connect(leave, &QAbstractButton::clicked, this, [this, actions] {
            [](QPointer<StudioScreen> screen, StudioActions *actions) -> QCoro::Task<void> {
                const std::optional<QString> failure = co_await actions->leavePicture();
                // The screen follows the store; only a picture that could not be kept is worth a word.
                if (failure == StudioActions::keepFailedText() && screen)
                    say(screen, *failure);
            }(this, actions);
        });
        row->addWidget(leave, 0, Qt::AlignVCenter);
        row->addStretch(1);
        card->addLayout(row);
        column->insertWidget(at++, card);
        _ownCard = card;
    }
    if (_library && !_library->entries().isEmpty()) {
        QWidget *card = _libraryCard();
        column->insertWidget(at++, card);
        _libraryBox = card;
    }
}

QWidget *StudioScreen::_libraryCard()
{
    const Theme &t = theme();
    auto *card = new SettingsCard(tr("Your AI avatars"), tr("Kept on this computer. Tap one to wear it again."), _aiColumn);
    auto *tiles = new FlowLayout(t.space.medium, t.space.medium);
    StudioActions *actions = _actions.get();
    // Read once for this set of tiles; a later _refresh in AI mode builds new tiles with the new
    // state.
    const bool busy = _avatars->busy();
    for (const ShelvedAvatar &saved : _library->entries()) {
        auto *tile = new LibraryTile(saved, card);
        // While an upload runs the tiles do not react.
        tile->setEnabled(!busy);
        // The entry is captured by value because the library's list may change while the tile
        // exists. It is copied again into the coroutine, since the tile may be replaced during the
        // wait.
        connect(tile, &QAbstractButton::clicked, this, [this, actions, saved] {
            // An upload may have begun after the tiles were built, so the state is checked again
            // at the click.
            if (_avatars->busy())
                return;
            [](QPointer<StudioScreen> screen, StudioActions *actions, ShelvedAvatar saved) -> QCoro::Task<void> {
                const std::optional<QString> failure = co_await actions->use(saved);
                if (failure && screen)
                    say(screen, *failure);
            }(this, actions, saved);
        });
        // As a child of the tile, the cross takes its own clicks, so removing a picture does not
        // also select it. It is disabled along with the tile while an upload runs.
        auto *remove = new RemoveButton(tile);
        // The cross sits 4 points from the top and right edges: 110 - 26 - 4 puts it at x = 80.
        remove->move(tile->width() - remove->width() - 4, 4);
        connect(remove, &QAbstractButton::clicked, this, [this, actions, saved] {
            [](QPointer<StudioScreen> screen, StudioActions *actions, ShelvedAvatar saved) -> QCoro::Task<void> {
                const std::optional<QString> failure = co_await actions->removeSaved(saved);
                if (failure && screen)
                    say(screen, *failure);
            }(this, actions, saved);
        });
        tiles->addWidget(tile);
    }
    card->addLayout(tiles);
    // The card already belongs to _aiColumn; the caller still has to place it in the layout and
    // remember it for the next refresh.
    return card;
}

} // namespace zq
