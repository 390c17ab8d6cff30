/*
 * Builds the set-up once as a column of widgets and then keeps its changing parts in line with the
 * browser chosen, the saved folder, a running save and the bridge's connection. The constructor
 * makes the widgets and ties their clicks to setEdge(), save() and the Actions functions. A
 * browser click, a save and the bridge's signal each end in _refresh(), which writes the step
 * texts, ticks and button states anew instead of patching single widgets. Saving is a coroutine
 * that can outlast the view, so it checks a lifetime token before it touches the members again.
 */
#include "app/watch/views/extension_setup.h"

#include "app/ui/controls/button.h"
#include "app/ui/controls/messenger.h"
#include "app/ui/controls/plain_label.h"
#include "app/ui/icons.h"
#include "app/ui/theme.h"
#include "app/watch/extension_folder.h"
#include "app/watch/views/done_fade.h"
#include "zq_api/failure.h"
#include "zq_watch/browser_bridge.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

#ifndef ZQ_EXTENSION_STORE_URL
// Applies when the build sets no address of its own. The value has to be a quoted literal, since
// storeAddress() puts it into QStringLiteral at compile time.
#define ZQ_EXTENSION_STORE_URL ""
#endif

namespace zq {

namespace {

constexpr int badgeSize = 24;

// Stands under step 1 until a path is saved. The folder name here also appears in step 4's
// subtitle, so the two texts have to change together.
QString savingHint()
{
    return QStringLiteral("It goes in your Downloads, in a folder called “Vimbo Zorli Extension”.");
}

// With word wrap a long text grows in height as the column narrows, instead of forcing its full
// line width on the layout.
QLabel *wrapped(const QString &text, TextStyle style, const QColor &colour, QWidget *parent)
{
    QLabel *label = plainLabel(text, style, colour, parent);
    label->setWordWrap(true);
    return label;
}

// The numbered circle of a step: the number, or a white check on green once the step is done.
// Turning done fades the green in over 300 ms.
class StepBadge : public QWidget {
public:
    // The fade starts at "not done", so a view built while the bridge is already connected still
    // turns its last badge green through setDone().
    StepBadge(int number, Timers &timers, bool reduced, QWidget *parent)
        : QWidget(parent), _number(number), _fade(timers, reduced, false, [this] { update(); })
    {
        setFixedSize(badgeSize, badgeSize);
    }

    void setDone(bool done) { _fade.setDone(done); }
    bool done() const { return _fade.done(); }

protected:
    // Cross-fades two layers over a circle that is painted at full strength each time. At progress
    // 0.25 the number stands at 0.75 opacity and the green with its check at 0.25; at 0 or 1 the
    // layer that would be invisible is skipped.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme().selected());
        painter.drawEllipse(circle);
        const double progress = _fade.progress();
        if (progress < 1) {
            painter.setPen(theme().accent());
            QFont font = theme().font(TextStyle::small);
            font.setBold(true);
            painter.setFont(font);
            painter.setOpacity(1 - progress);
            painter.drawText(circle, Qt::AlignCenter, QString::number(_number));
        }
        if (progress > 0) {
            painter.setOpacity(progress);
            painter.setPen(Qt::NoPen);
            painter.setBrush(theme().success());
            painter.drawEllipse(circle);
            // The check follows the green's opacity, as the painter still holds it. The 23 px
            // circle less 4 px at each side leaves it a 15 px box.
            Icons::paint(painter, Icon::check, circle.adjusted(4, 4, -4, -4), theme().onAccent());
        }
    }

private:
    int _number;
    DoneFade _fade;
};

// One numbered line of the set-up: the badge, the bold title over the subtitle, and a button at the
// right when the step has one.
class Step : public QWidget {
public:
    // Title and subtitle start empty; _refresh() fills them, because some of the texts depend on
    // state.
    Step(int number, Timers &timers, bool reduced, QWidget *parent) : QWidget(parent)
    {
        setAccessibleName(QStringLiteral("Step %1").arg(number));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 4, 0, 4);
        row->setSpacing(theme().space.medium);
        badge = new StepBadge(number, timers, reduced, this);
        row->addWidget(badge, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        title = wrapped(QString(), TextStyle::label, theme().ink(), this);
        subtitle = wrapped(QString(), TextStyle::note, theme().softInk(), this);
        texts->addWidget(title);
        texts->addWidget(subtitle);
        row->addLayout(texts, 1);
    }
    // The constructor always installs a QHBoxLayout, which makes the cast valid. The button is
    // added after the stretching texts and so ends up at the right edge.
    void setButton(Button *button) { static_cast<QHBoxLayout *>(layout())->addWidget(button, 0, Qt::AlignVCenter); }

    StepBadge *badge;
    QLabel *title;
    QLabel *subtitle;
};

// One half of the two-part browser choice: a pill segment, filled while chosen, without a check mark.
class Segment : public QAbstractButton {
public:
    Segment(const QString &text, bool left, QWidget *parent) : QAbstractButton(parent), _left(left)
    {
        setText(text);
        setAccessibleName(text);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setFont(theme().font(TextStyle::label));
    }
    QSize sizeHint() const override
    {
        return {fontMetrics().horizontalAdvance(text()) + 2 * theme().space.large, 34};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const qreal radius = box.height() / 2;
        QPainterPath shape;
        // Rounded on the outer side only, so the two halves meet in a straight seam.
        QPainterPath round;
        round.addRoundedRect(box, radius, radius);
        QPainterPath square;
        // A full pill is joined with a rectangle that squares off the inner end. At the hinted
        // height of 34 the box is 33 high and the radius 16.5: the left half's rectangle starts
        // 16.5 px in and runs to the right edge, covering the two round corners there.
        square.addRect(_left ? box.adjusted(radius, 0, 0, 0) : box.adjusted(0, 0, -radius, 0));
        shape = round.united(square);
        painter.setPen(QPen(theme().outline(), 1));
        painter.setBrush(isChecked() ? theme().selected() : theme().card());
        painter.drawPath(shape);
        if (hasFocus()) {
            painter.setPen(QPen(theme().focus(), 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(shape);
        }
        painter.setPen(isChecked() ? theme().accent() : theme().ink());
        painter.drawText(box, Qt::AlignCenter, text());
    }

private:
    bool _left;
};

// Steps count from 1, the list from 0; a number outside the list gives null, which callers that
// take a number from outside must check. The list is typed as QWidget because Step is known only
// in this file, and the cast holds as long as nothing but Steps is put in it.
Step *stepAt(const QList<QWidget *> &steps, int number)
{
    return number >= 1 && number <= steps.size() ? static_cast<Step *>(steps.at(number - 1)) : nullptr;
}

} // namespace

// Each function is a plain lambda without captures, so the result depends on no view and can be
// copied or moved freely.
ExtensionSetup::Actions ExtensionSetup::Actions::system()
{
    Actions actions;
    actions.save = [] { return saveExtensionFolder(); };
    actions.open = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    actions.copy = [](const QString &text) {
        if (QClipboard *clipboard = QGuiApplication::clipboard())
            clipboard->setText(text);
    };
    return actions;
}

QUrl ExtensionSetup::storeAddress()
{
    return QUrl(QStringLiteral(ZQ_EXTENSION_STORE_URL));
}

// The order matters at the end: _refresh() uses _connected, _save and the five steps without null
// checks, so it may run only after all of them exist.
ExtensionSetup::ExtensionSetup(BrowserBridge &bridge, Timers &timers, bool reduced, Actions actions, QWidget *parent)
    : QWidget(parent), _bridge(bridge), _timers(timers), _reduced(reduced), _actions(std::move(actions))
{
    const Theme &t = theme();
    setAccessibleName(QStringLiteral("Extension set-up"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(t.space.medium);

    column->addWidget(wrapped(QStringLiteral("Everyone watches with their own account. A small Vimbo Zorli extension keeps your "
                                             "players in step. It only sees the film you are watching, and talks only to this app."),
                              TextStyle::body, t.ink(), this));

    auto *storeRow = new QHBoxLayout;
    storeRow->setSpacing(t.space.medium);
    _store = new Button(Button::Kind::filled, QStringLiteral("Add to Chrome"), this);
    _store->setLineIcon(Icon::puzzle);
    connect(_store, &QAbstractButton::clicked, this, [this] {
        if (_actions.open)
            _actions.open(storeAddress());
    });
    storeRow->addWidget(_store);
    _connected = plainLabel(QStringLiteral("Connected 🎉"), TextStyle::label, t.success(), this);
    QFont bold = _connected->font();
    bold.setBold(true);
    _connected->setFont(bold);
    storeRow->addWidget(_connected);
    storeRow->addStretch(1);
    column->addLayout(storeRow);

    column->addWidget(wrapped(QStringLiteral("Then keep the browser open: this turns green by itself. If the store page does not "
                                             "open, use the steps below."),
                              TextStyle::note, t.softInk(), this));

    auto *choice = new QHBoxLayout;
    choice->setSpacing(0);
    const QStringList names{QStringLiteral("Chrome, Brave, Arc"), QStringLiteral("Edge")};
    // The index carries the meaning: 0 is the left segment and the Chromium address, 1 is Edge.
    // _refresh() relies on the same order when it sets the checks.
    for (int i = 0; i < names.size(); ++i) {
        auto *segment = new Segment(names.at(i), i == 0, this);
        connect(segment, &QAbstractButton::clicked, this, [this, i] { setEdge(i == 1); });
        _browsers.append(segment);
        choice->addWidget(segment);
    }
    choice->addStretch(1);
    column->addLayout(choice);

    // The count has to match the table of texts in _refresh(), which is read with the same
    // numbers.
    for (int number = 1; number <= 5; ++number) {
        auto *step = new Step(number, _timers, _reduced, this);
        _steps.append(step);
        column->addWidget(step);
    }
    _save = new Button(Button::Kind::outlined, QStringLiteral("Save it"), this);
    _save->setCompact(true);
    // The returned task is dropped on purpose: a QCoro coroutine starts at once and runs on
    // without its task object.
    connect(_save, &QAbstractButton::clicked, this, [this] { save(); });
    stepAt(_steps, 1)->setButton(_save);
    _copy = new Button(Button::Kind::outlined, QStringLiteral("Copy"), this);
    _copy->setCompact(true);
    _copy->setLineIcon(Icon::copy);
    connect(_copy, &QAbstractButton::clicked, this, [this] {
        // Worked out at the click, so the copied address follows the browser chosen at that moment
        // and matches the one in step 2's title.
        const QString address = _edge ? QStringLiteral("edge://extensions") : QStringLiteral("chrome://extensions");
        if (_actions.copy)
            _actions.copy(address);
        if (Messenger *messages = Messenger::of(this))
            messages->show(QStringLiteral("Copied ") + address, 2);
    });
    stepAt(_steps, 2)->setButton(_copy);

    column->addWidget(wrapped(QStringLiteral("Works with Netflix, Prime Video, JioHotstar, JioCinema, YouTube, Disney+, ZEE5, "
                                             "SonyLIV and more."),
                              TextStyle::note, t.softInk(), this));
    // A taller box leaves its room below the last line.
    column->addStretch(1);

    // The signal reports only later changes, so the call after it brings in the connection as it
    // stands now.
    connect(&_bridge, &BrowserBridge::changed, this, &ExtensionSetup::_refresh);
    _refresh();
}

ExtensionSetup::~ExtensionSetup() = default;

// A click has already flipped the checkable segment by the time this runs, so clicking the chosen
// one would leave it unchecked. Refreshing even when the value is the same puts both checks right.
void ExtensionSetup::setEdge(bool edge)
{
    _edge = edge;
    _refresh();
}

// Runs one export at a time; a call during a running one returns at once and changes nothing.
// Success stores the path and opens the folder, failure ends in a message, and both make the
// button usable again.
QCoro::Task<void> ExtensionSetup::save()
{
    if (_saving)
        co_return;
    // Taken before the first suspension, while the view surely exists. The token lives in the
    // coroutine's frame and can be asked after the view is gone.
    const LifetimeGuard::Token alive = _lifetime.token();
    _saving = true;
    _refresh();
    std::optional<QString> saved;
    std::optional<QString> failure;
    try {
        // The view may be destroyed while this waits. Until the check below, only locals of the
        // coroutine are written, never members.
        saved = co_await _actions.save();
    } catch (const ZqFailure &error) {
        failure = error.message();
    } catch (const std::exception &) {
        failure = QStringLiteral("The extension could not be saved. Please try again.");
    }
    if (!alive.alive())
        co_return;
    // A failed export leaves this empty too, so step 1 goes back to its hint and the button to
    // "Save it".
    _savedPath = saved;
    // The files are there even when no file browser opens, so the path stays on show.
    if (saved && _actions.open)
        _actions.open(QUrl::fromLocalFile(*saved));
    _saving = false;
    _refresh();
    // Shown last, when the view is already back at rest.
    if (failure) {
        if (Messenger *messages = Messenger::of(this))
            messages->show(*failure);
    }
}

// A number outside 1 to 5 gives an empty text.
QString ExtensionSetup::stepTitle(int number) const
{
    const Step *step = stepAt(_steps, number);
    return step ? step->title->text() : QString();
}

QString ExtensionSetup::stepSubtitle(int number) const
{
    const Step *step = stepAt(_steps, number);
    return step ? step->subtitle->text() : QString();
}

// Reads the badge's target, not its fade: true from the moment the turn to green begins. False for
// a number outside 1 to 5.
bool ExtensionSetup::stepDone(int number) const
{
    const Step *step = stepAt(_steps, number);
    return step && step->badge->done();
}

// Derives everything shown from the fields and the bridge, so it can be called at any time and
// repeated without harm: the badges ignore a state they already have.
void ExtensionSetup::_refresh()
{
    const bool connected = _bridge.connected();
    _connected->setVisible(connected);
    // With _edge false, i = 0 compares false with false and is checked, while i = 1 compares true
    // with false and is not. setChecked() emits no clicked signal, so this does not call setEdge()
    // again.
    for (int i = 0; i < _browsers.size(); ++i)
        _browsers.at(i)->setChecked((i == 1) == _edge);

    const QString address = _edge ? QStringLiteral("edge://extensions") : QStringLiteral("chrome://extensions");
    struct Texts {
        QString title;
        QString subtitle;
    };
    const Texts texts[] = {
        {QStringLiteral("Save the extension"),
         _savedPath ? QStringLiteral("Saved in ") + QDir::toNativeSeparators(*_savedPath) : savingHint()},
        {QStringLiteral("Open ") + address + QStringLiteral(" in your browser"), QStringLiteral("Paste it into the address bar.")},
        {QStringLiteral("Turn on “Developer mode”"),
         _edge ? QStringLiteral("It is on the left side of the page.") : QStringLiteral("It is the switch at the top right.")},
        {QStringLiteral("Click “Load unpacked”"), QStringLiteral("Choose the “Vimbo Zorli Extension” folder from step 1.")},
        {connected ? QStringLiteral("Connected! 🎉") : QStringLiteral("Waiting for your browser…"),
         connected ? QStringLiteral("Open Netflix, Prime Video, JioHotstar or YouTube and start watching together on the Couch.")
                   : QStringLiteral("Keep the browser open. This turns green by itself.")},
    };
    for (int number = 1; number <= 5; ++number) {
        Step *step = stepAt(_steps, number);
        step->title->setText(texts[number - 1].title);
        step->subtitle->setText(texts[number - 1].subtitle);
        // Steps 1 to 4 keep their numbers even after a save; the connection alone is what the view
        // can confirm.
        step->badge->setDone(number == 5 && connected);
    }
    _save->setLabel(_savedPath ? QStringLiteral("Save again") : QStringLiteral("Save it"));
    // Greys the button during an export; save() still guards itself against direct calls.
    _save->setEnabled(!_saving);
}

} // namespace zq
