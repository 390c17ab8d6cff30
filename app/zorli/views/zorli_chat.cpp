/*
 * Shows the Zorli chat as a view of a ZorliStore, which holds the messages, the mode and the busy
 * flag. The constructor builds the fixed parts once; after that the listenable's changed signal
 * runs _rebuild(), which brings header and lines in step with the store, and each edit of the
 * input runs _rebuildSuggestions(). The mode, power and clear controls act on the store, not on
 * the labels. submit() offers a line to the reminders first, then to the store, and finally
 * scrolls to the newest line.
 */
#include "app/zorli/views/zorli_chat.h"

#include "app/services/reminder_center.h"
#include "app/ui/controls/button.h"
#include "app/ui/controls/elided_label.h"
#include "app/ui/controls/plain_label.h"
#include "app/ui/controls/sheet.h"
#include "app/ui/theme.h"
#include "app/ui/tween.h"
#include "zq_core/timers.h"
#include "zq_paint/easing.h"
#include "app/zorli/views/zorli_chip.h"
#include "app/zorli/views/zorli_icon_button.h"
#include "app/zorli/views/zorli_line.h"
#include "app/zorli/views/zorli_settings_page.h"
#include "zq_core/assets.h"
#include "zq_zorli/zorli_listenable.h"
#include "zq_zorli/zorli_mention.h"
#include "zq_zorli/zorli_store.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <cmath>
#include <memory>
#include <QToolButton>
#include <QVBoxLayout>

namespace zq {

namespace {

QLabel *pandaPicture(int size, QWidget *parent)
{
    auto *panda = new QLabel(parent);
    QPixmap picture(findAsset(QStringLiteral("characters/panda.png")));
    if (!picture.isNull()) {
        const qreal ratio = parent->devicePixelRatioF();
        // Scaled to device pixels and then marked with the ratio: size 40 on a screen with ratio 2
        // gives 80 pixels drawn at 40, which stays sharp.
        picture = picture.scaled(QSize(size, size) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        picture.setDevicePixelRatio(ratio);
        panda->setPixmap(picture);
    }
    // Set even when the picture was not found, so the space beside it stays the same.
    panda->setFixedSize(size, size);
    return panda;
}

// A thin bar in the accent colour while a reply is pending.
class BusyBar : public QWidget {
public:
    explicit BusyBar(QWidget *parent) : QWidget(parent)
    {
        setFixedHeight(3);
        setAccessibleName(QStringLiteral("waiting for Zorli"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), theme().selected());
        // The filled part is a fixed two fifths, 200 of a bar 500 wide; it does not show progress.
        painter.fillRect(QRect(0, 0, width() * 2 / 5, height()), theme().accent());
    }
};

} // namespace

ZorliChat::ZorliChat(ZorliListenable &listenable, FriendsSource friends, std::function<void()> close,
                     ReminderCenter *reminders, QWidget *parent)
    : QWidget(parent)
    , _store(listenable.store())
    , _friends(std::move(friends))
    , _close(std::move(close))
    , _reminders(reminders)
{
    const Theme &t = theme();
    setAccessibleName(QStringLiteral("Zorli chat"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header.
    auto *header = new QWidget(this);
    auto *top = new QHBoxLayout(header);
    top->setContentsMargins(t.space.large, t.space.medium, t.space.medium, t.space.medium);
    top->setSpacing(t.space.small);
    top->addWidget(pandaPicture(40, header));
    auto *names = new QVBoxLayout;
    names->setSpacing(0);
    names->addWidget(plainLabel(QStringLiteral("Zorli"), TextStyle::title, t.ink(), header));
    // Cut with an ellipsis where the panel is narrow, never mid-word without one.
    auto *mode = new ElidedLabel(header);
    mode->setFont(t.font(TextStyle::small));
    QPalette soft = mode->palette();
    soft.setColor(QPalette::WindowText, t.softInk());
    mode->setPalette(soft);
    _mode = mode;
    _mode->setAccessibleName(QStringLiteral("mode and allowance"));
    names->addWidget(_mode);
    top->addLayout(names, 1);
    _modeMenu = new QToolButton(header);
    _modeMenu->setToolTip(QStringLiteral("Mode"));
    _modeMenu->setAccessibleName(QStringLiteral("Mode"));
    _modeMenu->setIcon(Icons::icon(Icon::paw, t.ink(), 18));
    _modeMenu->setAutoRaise(true);
    _modeMenu->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(_modeMenu);
    // An action group is exclusive by default, so checking one mode unchecks the others.
    auto *group = new QActionGroup(menu);
    for (ZorliMode mode : allZorliModes()) {
        QAction *action = menu->addAction(modeLabel(mode) + QStringLiteral(": ") + modeDescription(mode));
        action->setCheckable(true);
        // _rebuild() compares this name with the store's mode to find the action to check.
        action->setData(modeName(mode));
        group->addAction(action);
        // Connected to triggered, not toggled: setChecked() in _rebuild() emits only toggled, so
        // refreshing the menu does not set the mode again.
        connect(action, &QAction::triggered, this, [this, mode] { _store.setMode(mode); });
    }
    _modeMenu->setMenu(menu);
    top->addWidget(_modeMenu);
    auto *settings = new ZorliIconButton(Icon::gear, QStringLiteral("Zorli settings"), header);
    connect(settings, &QAbstractButton::clicked, this, &ZorliChat::_openSettings);
    top->addWidget(settings);
    auto *power = new ZorliIconButton(ZorliIconButton::Glyph::power,
                                      QStringLiteral("Turn Zorli off (clicking yourself then opens the app)"), header);
    connect(power, &QAbstractButton::clicked, this, [this] {
        if (_close)
            _close();
        _store.setEnabled(false);
    });
    top->addWidget(power);
    auto *clear = new ZorliIconButton(ZorliIconButton::Glyph::clear, QStringLiteral("Clear Zorli memory"), header);
    connect(clear, &QAbstractButton::clicked, this, [this] { _store.clearMemory(); });
    top->addWidget(clear);
    // The button exists only when a close function was given, which is why its handler calls it
    // without a check.
    if (_close) {
        auto *closeButton = new ZorliIconButton(Icon::close, QStringLiteral("Close"), header);
        connect(closeButton, &QAbstractButton::clicked, this, [this] { _close(); });
        top->addWidget(closeButton);
    }
    column->addWidget(header);
    column->addWidget(divider(this));

    // Lines.
    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    // Lets the list grow to the full viewport, which the stretches need in order to centre the
    // empty text or push the lines down.
    _scroll->setWidgetResizable(true);
    _list = new QWidget(_scroll);
    _lines = new QVBoxLayout(_list);
    _lines->setContentsMargins(t.space.large, t.space.medium, t.space.large, t.space.medium);
    _lines->setSpacing(t.space.tiny);
    _empty = plainLabel(QStringLiteral("Say hi! Try “how do I cheer up a friend?”, “/gf-advice”, or “@name hello” to message someone."),
                        TextStyle::body, t.softInk(), _list);
    _empty->setWordWrap(true);
    _empty->setAlignment(Qt::AlignCenter);
    _lines->addStretch(1);
    _lines->addWidget(_empty);
    _lines->addStretch(1);
    _scroll->setWidget(_list);
    column->addWidget(_scroll, 1);

    _busyBar = new BusyBar(this);
    column->addWidget(_busyBar);

    // Suggestions and input.
    _chipRow = new QWidget(this);
    _chips = new QHBoxLayout(_chipRow);
    _chips->setContentsMargins(t.space.large, t.space.small, t.space.large, 0);
    _chips->setSpacing(t.space.small);
    column->addWidget(_chipRow);
    auto *bottom = new QWidget(this);
    auto *inputRow = new QHBoxLayout(bottom);
    inputRow->setContentsMargins(t.space.large, t.space.small, t.space.large, t.space.medium);
    inputRow->setSpacing(t.space.small);
    _input = new QLineEdit(bottom);
    _input->setAccessibleName(QStringLiteral("Message Zorli"));
    _input->setPlaceholderText(QStringLiteral("Ask Zorli, or type @name to message a friend"));
    _input->setFont(t.font(TextStyle::body));
    _input->setMinimumHeight(t.control.compactFieldHeight);
    _input->setTextMargins(t.space.small, 0, t.space.small, 0);
    inputRow->addWidget(_input, 1);
    _send = new Button(Button::Kind::filled, QStringLiteral("Send"), bottom);
    _send->setCompact(true);
    inputRow->addWidget(_send);
    column->addWidget(bottom);
    connect(_input, &QLineEdit::returnPressed, this, [this] { submit(); });
    connect(_send, &QAbstractButton::clicked, this, [this] { submit(); });
    // This also fires when submit() clears the field and when a chip fills it, so the chips follow
    // changes made by code as well as typing.
    connect(_input, &QLineEdit::textChanged, this, &ZorliChat::_rebuildSuggestions);

    connect(&listenable, &ZorliListenable::changed, this, &ZorliChat::_rebuild);
    // Fills the page once by hand, since the signals report only later changes.
    _rebuild();
    _rebuildSuggestions();
}

QList<ZorliFriend> ZorliChat::suggestionsFor(const QString &input, const QList<ZorliFriend> &friends)
{
    // Names are offered only while the first word is being typed: "@an" gives suggestions, "@an "
    // and "hello @an" give none.
    if (!input.startsWith(QLatin1Char('@')) || input.contains(QLatin1Char(' ')))
        return {};
    // For a lone "@" this is empty, and every name starts with the empty text, so the first five
    // friends are offered.
    const QString typed = input.mid(1).toLower();
    QList<ZorliFriend> found;
    for (const ZorliFriend &person : friends) {
        bool matches = person.displayName.toLower().startsWith(typed);
        // An empty alias is skipped, as a lone "@" would otherwise match on it.
        for (const QString &alias : person.aliases)
            matches = matches || (!alias.isEmpty() && alias.toLower().startsWith(typed));
        if (matches)
            found << person;
        // At most five are returned, in the order of the given list.
        if (found.size() == 5)
            break;
    }
    return found;
}

QList<ZorliFriend> ZorliChat::suggestions() const
{
    return suggestionsFor(_input->text(), _friends ? _friends() : QList<ZorliFriend>());
}

QList<ZorliLine *> ZorliChat::lines() const
{
    return _list->findChildren<ZorliLine *>();
}

void ZorliChat::_rebuildSuggestions()
{
    while (QLayoutItem *item = _chips->takeAt(0)) {
        // takeAt() hands over the layout item but leaves the widget alone. The chip is deleted
        // later, not now, because a click on it changes the input and so leads back here while the
        // chip is still sending its signal. The stretch added at the end has no widget, hence the
        // check.
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    const QList<ZorliFriend> offered = suggestions();
    for (const ZorliFriend &person : offered) {
        const QString word = ZorliMention::firstWord(person.displayName);
        auto *chip = new ZorliChip(QStringLiteral("@") + word, _chipRow);
        connect(chip, &QAbstractButton::clicked, this, [this, word] {
            // The trailing space ends the name, so suggestionsFor() finds nothing more and the row
            // hides; the user goes on typing the message.
            _input->setText(QStringLiteral("@") + word + QLatin1Char(' '));
            _input->setCursorPosition(int(_input->text().size()));
            _input->setFocus();
        });
        _chips->addWidget(chip);
    }
    _chips->addStretch(1);
    _chipRow->setVisible(!offered.isEmpty());
}

void ZorliChat::_rebuild()
{
    QString mode = modeLabel(_store.mode());
    // Tests whether a number is known, not its value, so an allowance of 0 is still shown.
    if (_store.remaining())
        mode += QStringLiteral(" · %1 messages left today").arg(*_store.remaining());
    // The constructor creates _mode as an ElidedLabel, and this cast is valid only as long as it
    // does.
    static_cast<ElidedLabel *>(_mode)->setFullText(mode);
    for (QAction *action : _modeMenu->menu()->actions())
        action->setChecked(action->data().toString() == modeName(_store.mode()));
    _busyBar->setVisible(_store.busy());
    _send->setEnabled(!_store.busy());

    // Lines keep their widgets while they show the same thing, so an open draft keeps its field.
    const QList<ZorliMessage> &messages = _store.messages();
    QHash<QString, ZorliLine *> kept;
    for (const ZorliMessage &message : messages) {
        // Lines are matched by message id. With a and b on screen and b and c in the store, b
        // moves to kept, a stays behind in _shown and is removed below, and c is made further
        // down. A line whose message now looks different is not kept and gets a new widget.
        ZorliLine *line = _shown.value(message.id);
        if (line && line->shows(message)) {
            kept.insert(message.id, line);
            _shown.remove(message.id);
        }
    }
    for (ZorliLine *gone : std::as_const(_shown)) {
        _lines->removeWidget(gone);
        // Hidden at once, because deleteLater() waits for the event loop and the line would stay
        // visible until then.
        gone->hide();
        gone->deleteLater();
    }
    _shown = kept;
    // Rebuild the order: stretch, lines, empty text, stretch.
    while (QLayoutItem *item = _lines->takeAt(0))
        delete item;
    // The items just deleted only wrapped the widgets; the lines and the empty text still belong
    // to _list and are added again in the store's order.
    _lines->addStretch(1);
    for (const ZorliMessage &message : messages) {
        ZorliLine *line = _shown.value(message.id);
        if (!line) {
            line = new ZorliLine(_store, message, _list);
            _shown.insert(message.id, line);
        }
        _lines->addWidget(line);
    }
    _empty->setVisible(messages.isEmpty());
    _lines->addWidget(_empty);
    // Without messages two equal stretches centre the empty text. With messages this one is 0, so
    // the one at the top takes the spare height and the lines sit at the bottom.
    _lines->addStretch(messages.isEmpty() ? 1 : 0);
}

QCoro::Task<void> ZorliChat::submit()
{
    const QString line = _input->text().trimmed();
    // Return reaches this even while the Send button is disabled, so busy is checked here too. The
    // text then stays in the field.
    if (line.isEmpty() || _store.busy())
        co_return;
    // Cleared before anything is waited for, so a second Return does not send the same line again.
    _input->clear();
    // The page can be deleted during either wait below, so it is checked after each before a
    // member is touched.
    QPointer<ZorliChat> alive(this);
    if (_reminders) {
        const bool taken = co_await _reminders->command(line);
        if (!alive)
            co_return;
        // A line the reminders took never reaches the store.
        if (taken)
            co_return;
    }
    try {
        co_await _store.handle(line);
    } catch (...) {
        // The store already cleared its busy flag; the page stays usable and shows nothing more.
    }
    if (!alive)
        co_return;
    // The newest lines glide into view.
    _list->adjustSize();
    _scrollToNewest();
}

void ZorliChat::setTimers(Timers *timers)
{
    // The tween was made with the earlier timers, so it is dropped here and built again with the
    // new ones at the next scroll.
    _scrollMove.reset();
    _scrollTimers = timers;
}

Timers &ZorliChat::_timers() const
{
    // One default set of timers, made on first use and shared by the pages that were given none.
    static QtTimers system;
    return _scrollTimers ? *_scrollTimers : system;
}

void ZorliChat::_scrollToNewest()
{
    if (!_scrollMove)
        _scrollMove = std::make_unique<Tween>(_timers(), kScrollFrame);
    QScrollBar *bar = _scroll->verticalScrollBar();
    // The tween works in fractions and the bar in whole steps, so 99.6 becomes 100. The bar is
    // looked up on each call and replaces the one from the call before.
    _scrollMove->onStep = [bar](double value) { bar->setValue(int(std::lround(value))); };
    // Past the end on purpose: lines that are still being laid out come along, and the bar stops
    // at its end.
    _scrollMove->start(bar->value(), bar->maximum() + kScrollPast, kScrollSeconds, outCubic);
}

// Defined here, where Tween is a complete type, as destroying the unique pointer to it requires.
ZorliChat::~ZorliChat() = default;

void ZorliChat::_openSettings()
{
    auto *sheet = new Sheet(this, QStringLiteral("Zorli settings"));
    auto *scroll = new QScrollArea(sheet->card());
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The page gets the store itself, so nothing is read back here when the sheet closes.
    auto *page = new ZorliSettingsPage(_store, scroll);
    scroll->setWidget(page);
    // The sheet's own paper shows through.
    scroll->viewport()->setAutoFillBackground(false);
    // This has to follow setWidget(), which turns the page's background filling on.
    page->setAutoFillBackground(false);
    // The app's sheets share one width; the page wraps to it.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMinimumHeight(360);
    sheet->body()->addWidget(scroll);
    Button *done = sheet->addAction(Button::Kind::filled, QStringLiteral("Done"), 1);
    sheet->setMainButton(done);
    sheet->open();
}

} // namespace zq
