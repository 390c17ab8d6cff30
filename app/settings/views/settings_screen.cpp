/*
 * Shows one settings category at a time, chosen from a side list on a wide page area or from a
 * strip of chips on a narrow one. Both are built once, and _updateLayout switches between them.
 * select() notes the scroll position, replaces the page with a new one from _makePage and marks
 * the choice through _refreshSelection. The new page gets its old position back later through
 * _restore, as the scroll range grows. The width that decides belongs to the widget
 * ScreenFrame::of gives, so that widget is watched with an event filter.
 */
#include "app/settings/views/settings_screen.h"

#include "app/app_services.h"
#include "app/intro/views/intro_gate.h"
#include "app/services/link_opener.h"
#include "app/settings/views/about_page.h"
#include "app/settings/views/desktop_page.h"
#include "app/settings/views/privacy_page.h"
#include "app/settings/views/profile_page.h"
#include "app/ui/icons.h"
#include "app/ui/screen_frame.h"
#include "app/ui/theme.h"
#include "app/views/account_page.h"
#include "zq_core/clock.h"
#include "zq_updater/updater.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace zq {

namespace {

constexpr int tileHeight = 44;
constexpr int chipHeight = 36;
constexpr int stripHeight = 52;

Icon iconOf(SettingsCategory category)
{
    // Without a default case the compiler can warn when a new category has no icon; the return
    // below the switch covers a value outside the enum.
    switch (category) {
    case SettingsCategory::profile:
        return Icon::person;
    case SettingsCategory::desktop:
        return Icon::desktop;
    case SettingsCategory::privacy:
        return Icon::lock;
    case SettingsCategory::account:
        return Icon::key;
    case SettingsCategory::about:
        return Icon::info;
    }
    return Icon::info;
}

// A category of the side list: its icon and label, the accent on a tint while selected, and on
// the about tile the "Update" pill while a newer release waits.
class CategoryTile : public QAbstractButton {
public:
    CategoryTile(SettingsCategory category, QWidget *parent) : QAbstractButton(parent), category(category)
    {
        setText(SettingsScreen::label(category));
        setAccessibleName(text());
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus); // a click selects; the focus ring is for the keyboard
        setFont(theme().font(TextStyle::body));
        setFixedHeight(tileHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    SettingsCategory category;
    // Plain fields that do not repaint by themselves: whoever sets them must call update(), as
    // _refreshSelection does.
    bool selected = false;
    bool badge = false;

    static QString badgeText() { return QObject::tr("Update"); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Theme &t = theme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (selected) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(t.selected());
            painter.drawRoundedRect(box, 12, 12);
        } else if (underMouse()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(t.divider());
            painter.drawRoundedRect(box, 12, 12);
        }
        const QColor ink = selected ? t.accent() : t.ink();
        const int icon = t.control.icon;
        Icons::paint(painter, iconOf(category), QRectF(14, (height() - icon) / 2.0, icon, icon), ink);
        // Tight around the pill, so "About & help" still fits beside it.
        int right = width() - 10;
        // The pill is placed from the right edge. On a tile 220 wide, a text of 50 gives a pill of
        // 62 from 148 to 210, and the label then has to end at 142.
        if (badge) {
            const QFont small = t.font(TextStyle::caption);
            const QFontMetrics metrics(small);
            const int w = metrics.horizontalAdvance(badgeText()) + 12;
            const QRectF pill(right - w, (height() - 22) / 2.0, w, 22);
            painter.setPen(Qt::NoPen);
            painter.setBrush(t.accent());
            painter.drawRoundedRect(pill, 11, 11);
            painter.setPen(t.onAccent());
            QFont bold = small;
            bold.setWeight(QFont::DemiBold);
            painter.setFont(bold);
            painter.drawText(pill, Qt::AlignCenter, badgeText());
            right = int(pill.left()) - 6;
        }
        QFont label = font();
        if (selected)
            label.setWeight(QFont::DemiBold);
        painter.setFont(label);
        painter.setPen(ink);
        // The text starts 12 after the icon, at 46 for an icon of 20. The lower bound of 0 keeps
        // the width from turning negative on a very narrow tile.
        const QRect textBox(14 + icon + 12, 0, std::max(0, right - (14 + icon + 12)), height());
        painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetrics(label).elidedText(text(), Qt::ElideRight, textBox.width()));
        // The window carries this attribute once the keyboard has moved the focus, so focus gained
        // in another way draws no ring.
        if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
            painter.setPen(QPen(t.focus(), 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), 11, 11);
        }
    }
    // Hover is read with underMouse() while painting, so entering and leaving need no more than a
    // repaint.
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }
};

// A category of the narrow strip: a choice chip.
class CategoryChip : public QAbstractButton {
public:
    CategoryChip(SettingsCategory category, QWidget *parent) : QAbstractButton(parent), category(category)
    {
        setText(SettingsScreen::label(category));
        setAccessibleName(text());
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus); // a click selects; the focus ring is for the keyboard
        setFont(theme().font(TextStyle::label));
    }

    SettingsCategory category;
    bool selected = false;

    QSize sizeHint() const override
    {
        // Measured in the bold weight of the selected state, so a chip keeps its size and its text
        // fits when it becomes selected. The extra 32 leaves 16 on each side.
        QFont bold = font();
        bold.setWeight(QFont::DemiBold);
        return QSize(QFontMetrics(bold).horizontalAdvance(text()) + 32, chipHeight);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Theme &t = theme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half a pixel in, so the outline of width 1 covers whole pixels and is not cut off at the
        // widget's edge.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(selected ? t.accent() : t.outline(), 1));
        painter.setBrush(selected ? t.selected() : t.card());
        // Half the height as radius gives round ends: a chip 36 high has a box of 35 and a radius
        // of 17.5.
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        QFont label = font();
        if (selected)
            label.setWeight(QFont::DemiBold);
        painter.setFont(label);
        painter.setPen(selected ? t.accent() : t.ink());
        painter.drawText(rect(), Qt::AlignCenter, text());
        if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
            painter.setPen(QPen(t.focus(), 2));
            painter.setBrush(Qt::NoBrush);
            // Two in from the outline with a radius two smaller, so the ring runs parallel to it
            // around the ends.
            painter.drawRoundedRect(box.adjusted(2, 2, -2, -2), box.height() / 2 - 2, box.height() / 2 - 2);
        }
    }
};

// A one-point line in the divider colour.
class Line : public QWidget {
public:
    Line(Qt::Orientation orientation, QWidget *parent) : QWidget(parent)
    {
        if (orientation == Qt::Vertical)
            setFixedWidth(1);
        else
            setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), theme().divider()); }
};

// The empty page of a category whose own page is not built in.
class EmptyPage : public QWidget {
public:
    explicit EmptyPage(QWidget *parent) : QWidget(parent) {}
};

// Stands in when the services carry no clock. It is static because pages keep its address after
// the call that made them.
SystemClock &systemClock()
{
    static SystemClock clock;
    return clock;
}

} // namespace

// This order is the order of the tiles and the chips. A category left out here cannot be opened:
// the constructor falls back to the profile and select() ignores it.
QList<SettingsCategory> SettingsScreen::offered()
{
    return {SettingsCategory::profile, SettingsCategory::desktop, SettingsCategory::privacy, SettingsCategory::account,
            SettingsCategory::about};
}

QString SettingsScreen::label(SettingsCategory category)
{
    switch (category) {
    case SettingsCategory::profile:
        return tr("You");
    case SettingsCategory::desktop:
        return tr("Desktop");
    case SettingsCategory::privacy:
        return tr("Privacy");
    case SettingsCategory::account:
        return tr("Account");
    case SettingsCategory::about:
        return tr("About & help");
    }
    return {};
}

QString SettingsScreen::description(SettingsCategory category)
{
    switch (category) {
    case SettingsCategory::profile:
        return tr("Name, mood and birthday");
    case SettingsCategory::desktop:
        return tr("Work mode, notifications, floating friends, sparks and sound");
    case SettingsCategory::privacy:
        return tr("Your status, and who sees what");
    case SettingsCategory::account:
        return tr("Sign-in, password and leaving");
    case SettingsCategory::about:
        return tr("Updates, questions and policies");
    }
    return {};
}

SettingsScreen::SettingsScreen(const AppServices &services, SettingsCategory first, QWidget *parent)
    : SettingsScreen(services, first, LinkOpener::desktop(), parent)
{
}

// The order of building matters: _refreshSelection and _updateLayout use the list, the strip, the
// lines and the labels without a null check, and _makePage gives the page _holder as parent, so
// these calls come after all of them exist.
SettingsScreen::SettingsScreen(const AppServices &services, SettingsCategory first, LinkOpener &links, QWidget *parent)
    : QWidget(parent), _services(services), _links(links),
      _category(offered().contains(first) ? first : SettingsCategory::profile)
{
    const Theme &t = theme();
    setAccessibleName(tr("Settings"));
    t.apply(this);
    setAutoFillBackground(true);
    QPalette paper = palette();
    paper.setColor(QPalette::Window, t.window());
    setPalette(paper);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    _list = new QWidget(this);
    _list->setFixedWidth(listWidth);
    auto *list = new QVBoxLayout(_list);
    list->setContentsMargins(t.space.medium, t.space.big, t.space.medium, t.space.big);
    list->setSpacing(t.space.tiny);
    auto *heading = new QLabel(tr("Settings"), _list);
    heading->setFont(t.font(TextStyle::headline));
    heading->setContentsMargins(t.space.small, 0, 0, t.space.medium);
    list->addWidget(heading);
    for (SettingsCategory category : offered()) {
        auto *tile = new CategoryTile(category, _list);
        list->addWidget(tile);
        connect(tile, &QAbstractButton::clicked, this, [this, category] { select(category); });
    }
    list->addStretch(1);
    row->addWidget(_list);
    _verticalLine = new Line(Qt::Vertical, this);
    row->addWidget(_verticalLine);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    auto *strip = new QScrollArea(this);
    strip->setFrameShape(QFrame::NoFrame);
    strip->setFixedHeight(stripHeight);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setWidgetResizable(true);
    auto *chips = new QWidget(strip);
    auto *chipRow = new QHBoxLayout(chips);
    chipRow->setContentsMargins(12, 8, 12, 8);
    chipRow->setSpacing(8);
    for (SettingsCategory category : offered()) {
        auto *chip = new CategoryChip(category, chips);
        chipRow->addWidget(chip);
        connect(chip, &QAbstractButton::clicked, this, [this, category] { select(category); });
    }
    chipRow->addStretch(1);
    strip->setWidget(chips);
    // setWidget turns the background fill on for the widget it takes, so the fill is switched off
    // after that call; otherwise the strip would cover the screen's own colour.
    strip->viewport()->setAutoFillBackground(false);
    chips->setAutoFillBackground(false);
    _strip = strip;
    body->addWidget(_strip);
    _horizontalLine = new Line(Qt::Horizontal, this);
    body->addWidget(_horizontalLine);

    _frame = new QScrollArea(this);
    _frame->setFrameShape(QFrame::NoFrame);
    _frame->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _frame->setWidgetResizable(true);
    auto *outer = new QWidget(_frame);
    auto *outerRow = new QHBoxLayout(outer);
    outerRow->setContentsMargins(t.space.page, t.space.big, t.space.page, t.space.page);
    outerRow->setSpacing(0);
    _holder = new QWidget(outer);
    // Beyond this width the holder stops growing and the stretch after it takes the rest, which
    // keeps the page at the left.
    _holder->setMaximumWidth(pageWidth);
    auto *column = new QVBoxLayout(_holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _headline = new QLabel(_holder);
    _headline->setFont(t.font(TextStyle::headline));
    _headline->setTextFormat(Qt::PlainText);
    column->addWidget(_headline);
    _description = new QLabel(_holder);
    _description->setFont(t.font(TextStyle::body));
    _description->setTextFormat(Qt::PlainText);
    _description->setWordWrap(true);
    QPalette soft = _description->palette();
    soft.setColor(QPalette::WindowText, t.softInk());
    _description->setPalette(soft);
    _description->setContentsMargins(0, t.space.tiny, 0, t.space.big);
    column->addWidget(_description);
    outerRow->addWidget(_holder, 1, Qt::AlignTop);
    outerRow->addStretch(0);
    _frame->setWidget(outer);
    // Done after setWidget for the same reason as in the strip.
    _frame->viewport()->setAutoFillBackground(false);
    outer->setAutoFillBackground(false);
    body->addWidget(_frame, 1);
    row->addLayout(body, 1);

    // A release found while the screen is open changes the badge without a new selection.
    if (_services.updater)
        connect(_services.updater, &Updater::changed, this, &SettingsScreen::_refreshSelection);
    // The range can grow in steps while a new page is laid out, so the wanted position is tried at
    // each step and dropped once it fits. Wanted 400 with a maximum of 250 scrolls to 250 and
    // keeps waiting; a maximum of 600 then sets 400 and ends it. A negative _restore means nothing
    // is waiting.
    connect(_frame->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int maximum) {
        if (_restore < 0)
            return;
        _frame->verticalScrollBar()->setValue(std::min(_restore, maximum));
        if (maximum >= _restore)
            _restore = -1;
    });
    // Once the user scrolls, the page stays where they put it.
    connect(_frame->verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this] { _restore = -1; });

    _page = _makePage(_category);
    column->addWidget(_page);
    column->addStretch(1);
    _refreshSelection();
    _updateLayout();
}

SettingsScreen::~SettingsScreen() = default;

// Gives a new page parented to _holder. When a service the page cannot do without is null, the
// case breaks out to the empty page, so callers get a widget for the layout either way.
QWidget *SettingsScreen::_makePage(SettingsCategory category)
{
    AppState *state = _services.state;
    switch (category) {
    case SettingsCategory::profile:
        if (state) {
            // The lambda keeps this pointer and reads the offset when called, so the clock has to
            // outlive the page. An offset one hour ahead of UTC is 3600.
            const Clock *clock = _services.clock ? _services.clock : &systemClock();
            return new ProfilePage(*state, [clock] { return clock->localNow().offsetFromUtc(); }, _holder);
        }
        break;
    case SettingsCategory::desktop:
        if (state && _services.devicePrefs)
            return new DesktopPage(*state, *_services.devicePrefs, _services.zorli, _services.setLaunchAtLogin, _holder);
        break;
    case SettingsCategory::privacy:
        if (state)
            return new PrivacyPage(*state, _holder);
        break;
    case SettingsCategory::account:
        if (state) {
            auto *page = new AccountPage(*state, _services.e2ee, _services.prefs,
                                         _services.clock ? *_services.clock : systemClock(), _holder);
            // The account page scrolls on its own where it stands alone; here the frame scrolls it.
            if (auto *scroll = page->findChild<QScrollArea *>(QString(), Qt::FindDirectChildrenOnly)) {
                // The content has to be taken out first, since deleting the scroll area would
                // delete it too.
                QWidget *content = scroll->takeWidget();
                // replaceWidget hands back the layout item of the old widget, which the caller
                // then owns, hence the delete.
                delete page->layout()->replaceWidget(scroll, content);
                delete scroll;
                // The frame around the page has margins already; the content's own would add to
                // them.
                if (content->layout())
                    content->layout()->setContentsMargins(0, 0, 0, 0);
                // Changing a widget's parent hides it, so the content has to be shown again.
                content->show();
            }
            return page;
        }
        break;
    case SettingsCategory::about: {
        // Copied to a local so that the lambda holds the timers and not the screen. Without timers
        // a replay request does nothing.
        Timers *timers = _services.timers;
        return new AboutPage(_services.updater, _links,
                             [timers](QWidget *context) {
                                 if (timers)
                                     replayIntro(context, *timers, MotionServices::system());
                             },
                             _holder);
    }
    }
    return new EmptyPage(_holder);
}

// The current category is not exempt: choosing it again builds its page anew, and input not yet
// saved there is gone.
void SettingsScreen::select(SettingsCategory category)
{
    if (!offered().contains(category))
        return;
    // Read before anything changes: _category still names the page being left, and replacing the
    // page would alter the scroll range.
    _positions[int(_category)] = _frame->verticalScrollBar()->value();
    _category = category;
    // The new page is made afresh, at the position it was left at.
    auto *column = static_cast<QVBoxLayout *>(_holder->layout());
    QWidget *old = _page;
    _page = _makePage(category);
    column->replaceWidget(old, _page);
    // Deleted at once and not later through the event loop, so select() must not be called from
    // code that is running inside the old page.
    delete old;
    _refreshSelection();
    // The page is laid out later; its position is set once the frame's range can hold it.
    _restore = _positions.value(int(category), 0);
    // Starts at the top until the range allows more. setValue does not emit actionTriggered, so
    // this call does not cancel the pending restore as a user's scroll would.
    _frame->verticalScrollBar()->setValue(0);
    // The top is already reached, so there is nothing to wait for.
    if (_restore == 0)
        _restore = -1;
}

bool SettingsScreen::updateBadgeShown() const
{
    for (QAbstractButton *button : _list->findChildren<QAbstractButton *>()) {
        auto *tile = static_cast<CategoryTile *>(button);
        // isVisibleTo asks whether the list is hidden within this screen, so the answer also holds
        // before the screen itself is shown. In the narrow layout the list is hidden and the
        // result is false.
        if (tile->category == SettingsCategory::about)
            return tile->badge && _list->isVisibleTo(this);
    }
    return false;
}

void SettingsScreen::_refreshSelection()
{
    _headline->setText(label(_category));
    _description->setText(description(_category));
    // Without an updater this is false and the badge stays off.
    const bool newer = _services.updater && _services.updater->available().has_value();
    for (QAbstractButton *button : _list->findChildren<QAbstractButton *>()) {
        // The cast is unchecked and relies on _list holding no buttons other than CategoryTile,
        // just as the strip below may hold only CategoryChip. Another kind of button in either
        // would be read as the wrong type.
        auto *tile = static_cast<CategoryTile *>(button);
        tile->selected = tile->category == _category;
        tile->badge = tile->category == SettingsCategory::about && newer;
        tile->update();
    }
    for (QAbstractButton *button : _strip->findChildren<QAbstractButton *>()) {
        auto *chip = static_cast<CategoryChip *>(button);
        chip->selected = chip->category == _category;
        chip->update();
    }
}

// Moves the event filter to the widget that frames the screen now, which can differ after the
// screen was given another parent. The old one is released first, so resizes of a former frame no
// longer reach this screen.
void SettingsScreen::_watchWindow()
{
    QWidget *top = ScreenFrame::of(this);
    if (top == _watched)
        return;
    if (_watched)
        _watched->removeEventFilter(this);
    _watched = top;
    // The screen's own resizes arrive in resizeEvent, so it needs no filter on itself.
    if (top != this)
        top->installEventFilter(this);
}

void SettingsScreen::_updateLayout()
{
    // Comes first, so that later resizes are followed on the same widget whose width is measured
    // below.
    _watchWindow();
    // The app's whole page area decides (the window, or the floating panel), not the room the
    // screen is given beside the sidebar.
    const bool wide = ScreenFrame::of(this)->width() > wideAbove;
    // A width of exactly wideAbove still counts as narrow. The list and the strip get opposite
    // values, each along with its line, so one navigation is on while the other is off.
    _wide = wide;
    _list->setVisible(wide);
    _verticalLine->setVisible(wide);
    _strip->setVisible(!wide);
    _horizontalLine->setVisible(!wide);
}

bool SettingsScreen::eventFilter(QObject *watched, QEvent *event)
{
    // The frame can change width without this screen changing its own, and then no resizeEvent
    // comes here. The event is only observed; the base class result lets it go on to the watched
    // widget.
    if (watched == _watched && event->type() == QEvent::Resize)
        _updateLayout();
    return QWidget::eventFilter(watched, event);
}

void SettingsScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The screen may have moved to another frame while it was hidden, so the frame and its width
    // are looked up again.
    _updateLayout();
}

void SettingsScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _updateLayout();
}

} // namespace zq
