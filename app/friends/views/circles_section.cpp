/*
 * Lists the user's circles and opens or makes one. _rebuild fills the rows from the central state,
 * once at construction and then on AppState::changed, and skips the work when a key of everything
 * visible is unchanged. Clicking a row selects its circle in the state, the plus button runs the
 * circle editor, and both then call onOpen. The highlight is not set by the click: it appears when
 * the changed selection alters the key and the rows are made again.
 */
#include "app/friends/views/circles_section.h"

#include "app/friends/circle_summary.h"
#include "app/friends/views/circle_editor.h"
#include "app/friends/views/person_badge.h"
#include "app/friends/views/row_column.h"
#include "app/state/app_state.h"
#include "app/ui/controls/button.h"
#include "app/ui/controls/plain_label.h"
#include "app/ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zq {

namespace {

// One circle's row: the whole row is the button.
class CircleRow : public QAbstractButton {
public:
    // A row is fixed once made: its selection and people line have no setters, and a change means
    // a new row.
    CircleRow(const QString &name, const QString &people, bool selected, QWidget *parent)
        : QAbstractButton(parent), _selected(selected)
    {
        const Theme &t = theme();
        setAccessibleName(name);
        setCursor(Qt::PointingHandCursor);
        auto *line = new QHBoxLayout(this);
        line->setContentsMargins(6, 4, 6, 4);
        line->setSpacing(t.space.small);
        line->addWidget(PersonBadge::group(30, this));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        _name = plainLabel(name, TextStyle::label, t.ink(), this);
        // Lets the label become narrower than its text, so the row can shrink and resizeEvent can
        // cut the name to fit.
        _name->setMinimumWidth(1);
        texts->addWidget(_name);
        texts->addWidget(plainLabel(people, TextStyle::caption, t.softInk(), this));
        line->addLayout(texts, 1);
        _full = name;
    }

protected:
    // QAbstractButton draws nothing of its own and needs this override. An unselected row has no
    // background; the labels are children and paint themselves.
    void paintEvent(QPaintEvent *) override
    {
        if (!_selected)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(shape, theme().selected());
    }
    void resizeEvent(QResizeEvent *event) override
    {
        // One line, cut with an ellipsis.
        _name->setText(_name->fontMetrics().elidedText(_full, Qt::ElideRight, qMax(1, _name->width())));
        QAbstractButton::resizeEvent(event);
    }

private:
    bool _selected;
    QLabel *_name;
    QString _full;
};

} // namespace

CirclesSection::CirclesSection(AppState &state, std::function<void()> onOpen, QWidget *parent)
    : QWidget(parent), _state(state), _onOpen(std::move(onOpen))
{
    const Theme &t = theme();
    setAccessibleName(tr("Circles"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 4, 12, 4);
    outer->setSpacing(t.space.tiny);
    auto *head = new QHBoxLayout;
    QLabel *title = plainLabel(tr("CIRCLES"), TextStyle::caption, t.softInk(), this);
    QFont font = title->font();
    font.setBold(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    title->setFont(font);
    head->addWidget(title, 1);
    auto *add = new Button(Button::Kind::text, QStringLiteral("+"), this);
    add->setCompact(true);
    add->setAccessibleName(tr("New circle"));
    add->setToolTip(tr("New circle"));
    head->addWidget(add);
    outer->addLayout(head);

    // Gives _rows and _list their values, so it must come before the first _rebuild, which uses
    // both.
    outer->addWidget(rowColumn(this, kMaxHeight, QMargins(), _rows, _list));

    connect(add, &QAbstractButton::clicked, this, [this] {
        // A coroutine in a lambda without captures: captures would die with the lambda at the end
        // of this statement, while the parameter is copied into the coroutine's frame and lasts
        // through the wait.
        [](CirclesSection *self) -> QCoro::Task<void> {
            QPointer<CirclesSection> alive = self;
            // Copied before the wait, so the call below does not depend on the section's member.
            // The section may be gone when the editor closes, and then onOpen is not run.
            std::function<void()> onOpen = self->_onOpen;
            const bool saved = co_await showCircleEditor(self, self->_state);
            if (alive && saved && onOpen)
                onOpen();
        }(this);
    });
    connect(&_state, &AppState::changed, this, &CirclesSection::_rebuild);
    // _shown is still unset here, so this first call is sure to build the rows.
    _rebuild();
}

void CirclesSection::_rebuild()
{
    const Theme &t = theme();
    const QList<FriendCircle> shown = _state.snapshot() ? _state.snapshot()->circles : QList<FriendCircle>();
    const std::optional<FriendCircle> picked = _state.selectedCircle();
    // Every change of the central state lands here (a moment arriving, a friend coming online):
    // the rows are made again only when what they show changed.
    QStringList key;
    // Three strings for each circle and one for the selection: two circles make a key of 7.
    // Whatever a row shows has to be part of the key, or a change to it would not reach the
    // screen.
    for (const FriendCircle &circle : shown)
        key << circle.id() << CircleSummary::name(circle) << CircleSummary::peopleLine(circle);
    // An empty id stands for no selection, so selecting, switching and deselecting all change the
    // key.
    key << (picked ? picked->id() : QString());
    if (_shown && key == *_shown)
        return;
    _shown = key;
    dropRows(_list);
    const QList<FriendCircle> circles = _state.snapshot() ? _state.snapshot()->circles : QList<FriendCircle>();
    // With no circles the hint takes the place of the rows; the key is already stored, so it is
    // not made again on each change.
    if (circles.isEmpty()) {
        QLabel *hint = plainLabel(tr("Group chats with a few friends. Tap + to make one."), TextStyle::small,
                                  t.softInk(), _rows);
        hint->setWordWrap(true);
        _list->addWidget(hint);
        return;
    }
    const std::optional<FriendCircle> selected = _state.selectedCircle();
    for (const FriendCircle &circle : circles) {
        const bool on = selected && selected->id() == circle.id();
        auto *row = new CircleRow(CircleSummary::name(circle), CircleSummary::peopleLine(circle), on, _rows);
        const QString id = circle.id();
        connect(row, &QAbstractButton::clicked, this, [this, id] {
            // Copied first, because selecting changes the key: if the state reports it at once,
            // the rows are made again while this handler is still running. The last step then uses
            // only this local copy.
            std::function<void()> onOpen = _onOpen;
            _state.selectCircle(id);
            if (onOpen)
                onOpen();
        });
        _list->addWidget(row);
    }
    // Rows sit under the header however tall the block is.
    _list->addStretch(1);
}

} // namespace zq
