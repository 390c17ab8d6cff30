/*
 * Lays out a two-card screen for editing a character: an animated preview with its action buttons,
 * and a tabbed panel of trait tiles and colour swatches. Clicks change nothing on screen directly;
 * they call the shared CharacterDesign, whose changed signal runs _refresh(), and that copies the
 * design's state back into the widgets. _buildSections() recreates the trait widgets for one group
 * and must be followed by _refresh(), which fills in their values and selection marks. Resize and
 * show events decide whether the two cards stand side by side or stacked.
 */
#include "app/studio/views/character_designer.h"

#include "app/studio/views/colour_swatch.h"
#include "app/studio/views/design_tile.h"
#include "app/ui/controls/button.h"
#include "app/ui/controls/flow_layout.h"
#include "app/ui/controls/rounded_panel.h"
#include "app/ui/icons.h"
#include "app/ui/theme.h"
#include "zq_motion/character/drawn_character.h"
#include "zq_motion/character/wardrobe.h"

#include <QBoxLayout>
#include <QFontMetrics>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace zq {

namespace {

constexpr int stageHeight = 300;
constexpr int characterWidth = 240;

// The id is what a click hands to CharacterDesign::play(), the name passes through tr() for
// display, and the symbol is UTF-8 text put in front of it.
struct GestureButton {
    const char *id;
    const char *name;
    const char *symbol;
};

const GestureButton gestureButtons[] = {
    {"wave", "Wave", "👋"}, {"hug", "Hug", "🤗"}, {"loveyou", "Heart", "💜"}, {"cheer", "Cheer", "🎉"}, {"coffee", "Coffee", "☕"},
};

Icon groupIcon(int index)
{
    static const Icon icons[] = {Icon::person, Icon::face, Icon::scissors, Icon::hanger, Icon::sparkles};
    // Icons are matched to groups by position alone, so this array has to follow the order of
    // CharacterDesign::groups(). An index outside it is clamped rather than read past the end: 7
    // gives the last icon, -1 the first.
    return icons[std::clamp(index, 0, 4)];
}

// The preview's stage: a soft gradient with the character standing at the bottom centre.
class Stage : public QWidget {
public:
    // The character is held by reference and not owned, so it has to exist before the stage and
    // stay alive as long as the stage can paint.
    Stage(DrawnCharacter &character, QWidget *parent) : QWidget(parent), _character(character)
    {
        setFixedHeight(stageHeight);
        setAccessibleName(QObject::tr("Preview"));
        // Each change the character reports schedules a repaint. update() has several overloads,
        // and the empty qOverload picks the one without arguments.
        connect(&_character, &DrawnCharacter::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const qreal ratio = devicePixelRatioF();
        // Rounding up keeps the image from falling short of the widget at fractional scales: a
        // width of 301 at ratio 1.5 is 451.5, so 452 pixels are made.
        const QSize pixels(int(std::ceil(width() * ratio)), int(std::ceil(height() * ratio)));
        // The backdrop changes only with the size; blitting it costs a fraction of filling the path.
        if (_backdrop.size() != pixels || _backdrop.devicePixelRatio() != ratio) {
            _backdrop = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            // With the ratio set, a painter on the image works in widget units, so paintBackdrop()
            // can use width(), height() and rect() unscaled while still filling every device
            // pixel.
            _backdrop.setDevicePixelRatio(ratio);
            // A new QImage has undefined contents, and the path leaves the corners unpainted, so
            // they must be cleared first.
            _backdrop.fill(Qt::transparent);
            QPainter backdrop(&_backdrop);
            paintBackdrop(backdrop);
        }
        QPainter painter(this);
        painter.drawImage(0, 0, _backdrop);
        painter.setRenderHint(QPainter::Antialiasing);
        const QSizeF size = _character.size();
        // Centres the character across and leaves 8 units under its feet. A character 260 high on
        // the 300 high stage starts at 300 - 8 - 260 = 32, so a taller one grows upwards.
        painter.translate((width() - size.width()) / 2, height() - 8 - size.height());
        _character.paint(painter, ratio);
    }

private:
    // Rounds only the top corners, by joining a rounded rectangle with a plain one over its lower
    // half. The box is inset by 1 at the top and sides, and the radius is 1 smaller to match, so
    // the fill follows the inside of the card's border; the bottom edge stays flush with what
    // comes below.
    void paintBackdrop(QPainter &painter) const
    {
        const Theme &t = theme();
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient soft(0, 0, 0, height());
        soft.setColorAt(0, t.highlight());
        soft.setColorAt(1, t.selected());
        QPainterPath top;
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, 0);
        top.addRoundedRect(box, t.radius.card - 1, t.radius.card - 1);
        QPainterPath square;
        square.addRect(box.adjusted(0, box.height() / 2, 0, 0));
        painter.fillPath(top.united(square), soft);
    }

    // Starts out null with an empty size, which never matches the wanted size, so the first paint
    // fills it.
    QImage _backdrop;
    DrawnCharacter &_character;
};

// A round outlined button with a line icon.
class IconButton : public QAbstractButton {
public:
    IconButton(Icon icon, const QString &tip, QWidget *parent) : QAbstractButton(parent), _icon(icon)
    {
        setToolTip(tip);
        setAccessibleName(tip);
        setFixedSize(40, 40);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Theme &t = theme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor ink = isEnabled() ? t.accent() : t.outline();
        painter.setPen(QPen(isEnabled() ? t.outline() : t.divider(), 1));
        painter.setBrush(t.card());
        // The half-unit inset centres the 1 wide pen on the pixels at the edge, so the outline is
        // neither blurred nor cut off.
        painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        // Centres the icon in the fixed 40 by 40 button: 11 + 18 + 11 = 40. Changing the size in
        // the constructor means changing these numbers too.
        Icons::paint(painter, _icon, QRectF(11, 11, 18, 18), ink);
        if (hasFocus()) {
            painter.setPen(QPen(t.focus(), 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
        }
    }

private:
    Icon _icon;
};

// A small outlined chip that plays a gesture on the preview.
class ActionChip : public QAbstractButton {
public:
    ActionChip(const QString &label, QWidget *parent) : QAbstractButton(parent)
    {
        setText(label);
        setAccessibleName(label);
        setFont(theme().font(TextStyle::small));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }

    // Adds 10 on each side of the text, so a label 50 wide gives a chip 70 wide.
    QSize sizeHint() const override { return QSize(QFontMetrics(font()).horizontalAdvance(text()) + 20, 30); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Theme &t = theme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // Qt sets this attribute on the window once focus has been moved by keyboard, so the ring
        // shows after tabbing to the chip but not after merely clicking it.
        const bool ring = hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange);
        painter.setPen(QPen(ring ? t.focus() : t.divider(), ring ? 2 : 1));
        painter.setBrush(isDown() ? t.selected() : t.card());
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        painter.setPen(t.ink());
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

// A tab of traits: its icon and label, no check mark.
class GroupChip : public QAbstractButton {
public:
    GroupChip(int index, const QString &label, QWidget *parent) : QAbstractButton(parent), _index(index)
    {
        setText(label);
        setAccessibleName(label);
        setFont(theme().font(TextStyle::label));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }

    // A plain field with no setter: whoever changes it must also call update(), as _refresh()
    // does, or the chip keeps its old look.
    bool selected = false;

    // Measures with the bold weight even when unselected, because paintEvent() draws the selected
    // label bold; otherwise selecting a tab could clip its text or need a new layout. The sum is a
    // 16 icon, a 6 gap and 14 of margin on each side, so a 50 wide label gives 100.
    QSize sizeHint() const override
    {
        QFont bold = font();
        bold.setWeight(QFont::DemiBold);
        return QSize(QFontMetrics(bold).horizontalAdvance(text()) + 16 + 6 + 28, 36);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Theme &t = theme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(selected ? t.accent() : t.outline(), 1));
        painter.setBrush(selected ? t.selected() : t.card());
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        Icons::paint(painter, groupIcon(_index), QRectF(14, (height() - 16) / 2.0, 16, 16),
                     selected ? t.accent() : t.softInk());
        // The weight changes on a copy, leaving the widget's own font alone.
        QFont label = font();
        if (selected)
            label.setWeight(QFont::DemiBold);
        painter.setFont(label);
        painter.setPen(selected ? t.accent() : t.ink());
        // The text starts after margin, icon and gap, 14 + 16 + 6 = 36. These numbers have to
        // agree with the sum in sizeHint().
        painter.drawText(QRect(14 + 16 + 6, 0, width() - 36, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        if (hasFocus()) {
            painter.setPen(QPen(t.focus(), 2));
            painter.setBrush(Qt::NoBrush);
            // The radius shrinks by the same 2 as the box, which keeps the ring parallel to the
            // outline: at height 36 the box is 35 high with radius 17.5, and the ring gets 15.5.
            painter.drawRoundedRect(box.adjusted(2, 2, -2, -2), box.height() / 2 - 2, box.height() / 2 - 2);
        }
    }

private:
    int _index;
};

QLabel *softLabel(const QString &text, TextStyle style, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Shows the text literally, without Qt guessing from its content that it might be rich text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(theme().font(style));
    QPalette soft = label->palette();
    soft.setColor(QPalette::WindowText, theme().softInk());
    label->setPalette(soft);
    return label;
}

// Takes a snapshot of what the preview should show now. The constructor uses it for the first
// state and _refresh() compares a new one with the character's current config. A field added here
// that can vary must also join that comparison, or its changes may not reach the character.
DrawnCharacter::Config previewConfig(const CharacterDesign &design)
{
    DrawnCharacter::Config config;
    config.look = design.look();
    config.gesture = design.gesture();
    config.width = characterWidth;
    config.reduced = CharacterDesigner::systemReducesMotion();
    config.replay = design.replay();
    return config;
}

} // namespace

// Picks which part of the figure a trait's thumbnail shows. Traits are matched by exact name, and
// one that is not listed falls through to the full figure, so a new head or shoe trait has to be
// added here to get a close view.
ThumbFocus CharacterDesigner::focusOf(const QString &trait)
{
    static const QStringList heads = {QStringLiteral("faceShape"), QStringLiteral("eyeColor"),  QStringLiteral("faceDetail"),
                                      QStringLiteral("facialHair"), QStringLiteral("hairStyle"), QStringLiteral("eyewear"),
                                      QStringLiteral("headwear"),  QStringLiteral("earrings"),  QStringLiteral("ageLook")};
    if (heads.contains(trait))
        return ThumbFocus::head;
    if (trait == QLatin1String("shoes"))
        return ThumbFocus::feet;
    return ThumbFocus::full;
}

// The order of construction matters: the design comes first because the preview config is read
// from it, then the character, then the stage that refers to the character. The sections are built
// last, once the panel that holds them exists.
CharacterDesigner::CharacterDesigner(CharacterLook start, CharacterDesign::SaveLook save, MotionServices motion,
                                     CharacterDesign::Random random, QWidget *parent)
    : QWidget(parent), _design(new CharacterDesign(start, std::move(save), std::move(random), this)), _motion(motion)
{
    const Theme &t = theme();
    setAccessibleName(tr("Character designer"));
    _root = new QBoxLayout(QBoxLayout::LeftToRight, this);
    _root->setContentsMargins(0, 0, 0, 0);
    _root->setSpacing(t.space.large);

    // The preview column.
    _preview = RoundedPanel::borderedCard(this);
    _preview->setFixedWidth(previewWidth);
    auto *column = new QVBoxLayout(_preview);
    column->setContentsMargins(0, 0, 0, t.space.large);
    column->setSpacing(0);
    _character = new DrawnCharacter(previewConfig(*_design), _motion, this);
    _stage = new Stage(*_character, _preview);
    column->addWidget(_stage);
    column->addSpacing(10);
    auto *inner = new QVBoxLayout;
    inner->setContentsMargins(t.space.large, 0, t.space.large, 0);
    inner->setSpacing(0);
    auto *gestures = new FlowLayout(6, 6);
    gestures->setCentred(true);
    for (const GestureButton &gesture : gestureButtons) {
        // The symbols take several bytes each in UTF-8, so they need fromUtf8(); the ids are plain
        // ASCII and can go through fromLatin1().
        const QString label = QString::fromUtf8(gesture.symbol) + QLatin1Char(' ') + tr(gesture.name);
        auto *chip = new ActionChip(label, _preview);
        const QString id = QString::fromLatin1(gesture.id);
        // The id is captured by value, since the loop's local is gone by the time the chip is
        // clicked.
        connect(chip, &QAbstractButton::clicked, this, [this, id] { _design->play(id); });
        gestures->addWidget(chip);
    }
    inner->addLayout(gestures);
    inner->addSpacing(14);
    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    auto *surprise = new Button(Button::Kind::outlined, tr("Surprise me"), _preview);
    surprise->setLineIcon(Icon::dice);
    surprise->setCompact(true);
    surprise->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    surprise->setMinimumWidth(0);
    connect(surprise, &QAbstractButton::clicked, this, [this] { _design->surprise(); });
    actions->addWidget(surprise, 1);
    _undo = new IconButton(Icon::undo, tr("Undo"), _preview);
    connect(_undo, &QAbstractButton::clicked, this, [this] { _design->undo(); });
    actions->addWidget(_undo);
    _restart = new IconButton(Icon::restart, tr("Start over from your saved look"), _preview);
    // Reads the saved look at the time of the click, so after a later save this returns to the
    // newer one.
    connect(_restart, &QAbstractButton::clicked, this, [this] { _design->set(_design->saved()); });
    actions->addWidget(_restart);
    inner->addLayout(actions);
    inner->addSpacing(8);
    _save = new Button(Button::Kind::filled, tr("Save my look"), _preview);
    _save->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(_save, &QAbstractButton::clicked, this, [this] { _design->save(); });
    inner->addWidget(_save);
    inner->addSpacing(8);
    _status = new QLabel(_preview);
    _status->setTextFormat(Qt::PlainText);
    _status->setWordWrap(true);
    _status->setAlignment(Qt::AlignHCenter);
    _status->setFont(t.font(TextStyle::small));
    inner->addWidget(_status);
    inner->addSpacing(14);
    auto *startFrom = new QLabel(tr("Or start from"), _preview);
    QFont heading = t.font(TextStyle::label);
    heading.setPixelSize(13);
    heading.setWeight(QFont::DemiBold);
    startFrom->setFont(heading);
    inner->addWidget(startFrom);
    inner->addSpacing(8);
    auto *presets = new FlowLayout(4, 4);
    // A preset's position is also its number: _refresh() rebuilds the id from the index in
    // _presets, so tile 3 must be "human-3". Changing the order or the naming here means changing
    // it there.
    for (int index = 0; index < 6; ++index) {
        const QString id = QStringLiteral("human-%1").arg(index);
        auto *thumb = new CharacterThumb(CharacterLook(id, _design->look().style()), ThumbFocus::head);
        auto *tile = new DesignTile(40, 46, thumb, QString(), _motion.clock, _motion.timers, _preview);
        tile->setAccessibleName(id);
        // The style is read when clicked, not when the tile is built, so a preset swaps the
        // character but keeps the style the user has at that moment.
        connect(tile, &QAbstractButton::clicked, this, [this, id] { _design->set(CharacterLook(id, _design->look().style())); });
        presets->addWidget(tile);
        _presets.append(tile);
    }
    inner->addLayout(presets);
    column->addLayout(inner);
    column->addStretch(1);
    // Top alignment keeps each card at its own height instead of stretching the shorter one to
    // match its neighbour.
    _root->addWidget(_preview, 0, Qt::AlignTop);

    // The choices panel.
    _choices = RoundedPanel::borderedCard(this);
    _choicesColumn = new QVBoxLayout(_choices);
    _choicesColumn->setContentsMargins(t.space.large, t.space.large, t.space.large, t.space.large);
    _choicesColumn->setSpacing(t.space.medium);
    // The tabs wrap onto a second line when the panel is narrow, so every one stays in view.
    auto *tabs = new QWidget(_choices);
    tabs->setAccessibleName(QStringLiteral("Trait tabs"));
    auto *tabLayout = new FlowLayout(6, 6, tabs);
    tabLayout->setContentsMargins(0, 2, 0, 2);
    const QList<CharacterDesign::Group> &groups = CharacterDesign::groups();
    for (int index = 0; index < groups.size(); ++index) {
        // The one index serves three uses that must agree: the chip's icon, the group passed to
        // setGroup(), and the chip's place in _groupChips, which _refresh() compares with the
        // current group.
        auto *chip = new GroupChip(index, groups[index].label, tabs);
        connect(chip, &QAbstractButton::clicked, this, [this, index] { _design->setGroup(index); });
        tabLayout->addWidget(chip);
        _groupChips.append(chip);
    }
    _choicesColumn->addWidget(tabs);
    auto *line = new QWidget(_choices);
    line->setFixedHeight(1);
    // A plain QWidget paints no background of its own inside a parent; auto-fill makes it paint
    // its Window colour, which is set to the divider colour below.
    line->setAutoFillBackground(true);
    QPalette divider = line->palette();
    divider.setColor(QPalette::Window, t.divider());
    line->setPalette(divider);
    _choicesColumn->addWidget(line);
    _root->addWidget(_choices, 1, Qt::AlignTop);

    connect(_design, &CharacterDesign::changed, this, &CharacterDesigner::_refresh);
    _buildSections();
    // Building the sections emits no change, so the first refresh has to be called by hand to fill
    // the value labels, selection marks, button states and status line.
    _refresh();
}

CharacterDesigner::~CharacterDesigner() = default;

// Returns what the last _refresh() wrote, which is empty when there is neither an error nor an
// unsaved change.
QString CharacterDesigner::statusText() const
{
    return _status->text();
}

// Replaces the trait widgets with those of the design's current group. The old ones are deleted at
// once, not later, so this must not run inside a click from one of their own tiles or swatches.
// The tabs that normally lead here live outside _sections and survive the rebuild.
void CharacterDesigner::_buildSections()
{
    const Theme &t = theme();
    if (_sections) {
        _choicesColumn->removeWidget(_sections);
        delete _sections;
    }
    // These containers hold bare pointers to children of the widget just deleted, so they must be
    // emptied before anything reads them again.
    _tiles.clear();
    _swatches.clear();
    _values.clear();
    // Records which group the widgets belong to; _refresh() compares it with the design's group to
    // decide whether to rebuild.
    _shownGroup = _design->group();
    _sections = new QWidget(_choices);
    auto *column = new QVBoxLayout(_sections);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(t.space.large);
    const CharacterLook &look = _design->look();
    for (const QString &trait : CharacterDesign::groups()[_shownGroup].traits) {
        auto *section = new QVBoxLayout;
        section->setSpacing(t.space.small);
        auto *heading = new QHBoxLayout;
        heading->setSpacing(t.space.small);
        auto *name = new QLabel(CharacterDesign::traitLabel(trait), _sections);
        name->setFont(t.font(TextStyle::label));
        QFont bold = name->font();
        bold.setWeight(QFont::DemiBold);
        name->setFont(bold);
        heading->addWidget(name);
        // Left empty here; _refresh() finds it through _values and writes the name of the chosen
        // option.
        QLabel *value = softLabel(QString(), TextStyle::label, _sections);
        heading->addWidget(value, 1);
        _values.insert(trait, value);
        section->addLayout(heading);
        auto *items = new FlowLayout(8, 8);
        const QStringList options = CharacterLook::options(trait);
        // The first option decides for the whole trait: if it has a swatch, all the options become
        // colour swatches, otherwise all become picture tiles. The empty check must come first,
        // because first() may not be called on an empty list.
        const bool colours = !options.isEmpty() && Wardrobe::swatch(trait, options.first()).has_value();
        for (const QString &option : options) {
            const QString shown = CharacterDesign::shownName(option);
            QAbstractButton *item;
            if (colours) {
                // Only the first option is known to have a colour, so a later one without any
                // falls back to grey.
                auto *swatch = new ColourSwatch(Wardrobe::swatch(trait, option).value_or(Qt::gray), shown,
                                                _motion.clock, _motion.timers, _sections);
                _swatches[trait].append(swatch);
                item = swatch;
            } else {
                // Each thumbnail shows the current look with just this one trait replaced, so the
                // user sees the option on their own character.
                auto *thumb = new CharacterThumb(look.withTrait(trait, option), focusOf(trait));
                auto *tile = new DesignTile(76, 96, thumb, shown, _motion.clock, _motion.timers, _sections);
                // Tiles are appended in the order of options(), and _refresh() pairs them with the
                // options by index; skipping or sorting items here would put the selection mark on
                // the wrong tile.
                _tiles[trait].append(tile);
                item = tile;
            }
            connect(item, &QAbstractButton::clicked, this, [this, trait, option] { _design->choose(trait, option); });
            items->addWidget(item);
        }
        section->addLayout(items);
        column->addLayout(section);
    }
    // Sections stay packed at the top when the card is taller than they are.
    column->addStretch(1);
    _choicesColumn->addWidget(_sections, 1);
}

// Brings every widget in line with the design and can be run at any time, since it only reads the
// design. It runs on each change, whichever button caused it.
void CharacterDesigner::_refresh()
{
    const Theme &t = theme();
    // Has to come before the loops below, which walk the containers that a rebuild empties and
    // refills.
    if (_design->group() != _shownGroup)
        _buildSections();
    const CharacterLook &look = _design->look();
    for (int index = 0; index < _groupChips.size(); ++index) {
        // The cast is valid because the constructor puts only GroupChip objects into this list.
        auto *chip = static_cast<GroupChip *>(_groupChips[index]);
        chip->selected = index == _design->group();
        chip->update();
    }
    for (auto it = _values.cbegin(); it != _values.cend(); ++it)
        it.value()->setText(CharacterDesign::shownName(look[it.key()]));
    for (auto it = _tiles.cbegin(); it != _tiles.cend(); ++it) {
        const QString current = look[it.key()];
        const QStringList options = CharacterLook::options(it.key());
        // Checking both lengths keeps the index valid even if the list of options differs from the
        // one the tiles were built from.
        for (int index = 0; index < it.value().size() && index < options.size(); ++index) {
            DesignTile *tile = it.value()[index];
            // All thumbnails are redrawn from the new look, not only those of the trait that
            // changed, because each shows the whole choice: after picking one trait, the tiles of
            // the others must show it too.
            tile->thumb()->setLook(look.withTrait(it.key(), options[index]));
            tile->setSelected(options[index] == current);
        }
    }
    for (auto it = _swatches.cbegin(); it != _swatches.cend(); ++it) {
        const QString current = look[it.key()];
        const QStringList options = CharacterLook::options(it.key());
        for (int index = 0; index < it.value().size() && index < options.size(); ++index)
            it.value()[index]->setSelected(options[index] == current);
    }
    for (int index = 0; index < _presets.size(); ++index)
        _presets[index]->thumb()->setLook(CharacterLook(QStringLiteral("human-%1").arg(index), look.style()));

    const bool dirty = _design->dirty();
    // Saving takes precedence over unsaved changes, so the label reads "Saving…" even while the
    // look is still dirty. The button is enabled only when there is something to save and no save
    // is running, which prevents a second one from being started by a click.
    _save->setLabel(_design->saving() ? tr("Saving…") : dirty ? tr("Save my look") : tr("Saved ♡"));
    _save->setEnabled(dirty && !_design->saving());
    _undo->setEnabled(!_design->history().empty());
    _restart->setEnabled(dirty);
    QPalette palette = _status->palette();
    // An error outranks the hint about unsaved changes, so a failed save is not hidden by the look
    // still being dirty.
    if (_design->error()) {
        _status->setText(*_design->error());
        _status->setFont(t.font(TextStyle::note));
        palette.setColor(QPalette::WindowText, t.danger());
    } else if (dirty) {
        _status->setText(tr("Friends see your new look once you save."));
        _status->setFont(t.font(TextStyle::small));
        palette.setColor(QPalette::WindowText, t.softInk());
    } else {
        _status->clear();
    }
    _status->setPalette(palette);
    // Visibility follows the text, so an empty status takes no room in the column.
    _status->setVisible(!_status->text().isEmpty());

    // The config is passed on only when something in it differs, so a change that concerns just
    // the panel, such as switching tabs, leaves the playing character alone. Comparing replay as
    // well lets a change in it through when look and gesture are the same. The width is left out
    // because previewConfig() always sets the same one.
    const DrawnCharacter::Config config = previewConfig(*_design);
    const DrawnCharacter::Config &shown = _character->config();
    if (!(config.look == shown.look) || config.gesture != shown.gesture || config.replay != shown.replay ||
        config.reduced != shown.reduced)
        _character->setConfig(config);
}

void CharacterDesigner::_updateDirection()
{
    // The comparison is strict: a width of exactly wideAbove still stacks the cards.
    const bool wide = width() > wideAbove;
    // Returns early so that ordinary resizing does not disturb the layout. The layout's real
    // direction is checked too, because it starts as left to right whatever _wide says; on a
    // narrow first showing it still has to be turned.
    if (wide == _wide && _root->direction() == (wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom))
        return;
    _wide = wide;
    _root->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    if (wide) {
        _preview->setFixedWidth(previewWidth);
    } else {
        // setFixedWidth() sets both the minimum and the maximum, so both have to be released
        // before the card can fill the stacked width.
        _preview->setMinimumWidth(0);
        _preview->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    // Side by side, the cards sit at the top at their own height; stacked, clearing the alignment
    // lets each fill its cell.
    _root->setAlignment(_preview, wide ? Qt::AlignTop : Qt::Alignment());
    _root->setAlignment(_choices, wide ? Qt::AlignTop : Qt::Alignment());
}

void CharacterDesigner::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _updateDirection();
}

void CharacterDesigner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Paired with hideEvent(), so the character is muted while the designer is out of view and
    // unmuted when it returns.
    _character->setMuted(false);
    _updateDirection();
}

void CharacterDesigner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    _character->setMuted(true);
}

} // namespace zq
