/*
 * Shows pending friend requests as rows in a scrolling column and sends the user's answers to the
 * central state. Each change signal from that state runs _rebuild, which compares a text key of
 * the wanted rows with the key of the rows on screen and stops when they match. Otherwise it drops
 * the old rows and builds new ones, incoming before outgoing. A button press calls answerRequest
 * and leaves the rows alone; they follow when the state reports a change.
 */
#include "app/friends/views/requests_section.h"

#include "app/friends/request_list.h"
#include "app/avatars/views/avatar_image.h"
#include "app/friends/views/row_column.h"
#include "app/state/app_state.h"
#include "app/ui/controls/button.h"
#include "app/ui/controls/elided_label.h"
#include "app/ui/controls/plain_label.h"
#include "app/ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zq {

namespace {

QLabel *header(const QString &text, QWidget *parent)
{
    QLabel *label = plainLabel(text, TextStyle::caption, theme().danger(), parent);
    QFont font = label->font();
    font.setBold(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    label->setFont(font);
    label->setAccessibleName(text);
    return label;
}

} // namespace

RequestsSection::RequestsSection(AppState &state, QWidget *parent) : QWidget(parent), _state(state)
{
    setAccessibleName(tr("Friend requests"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // rowColumn sets _rows and _list through its reference parameters. Both are unset until then,
    // so this must come before the first _rebuild.
    outer->addWidget(rowColumn(this, kMaxHeight, QMargins(12, 8, 12, 8), _rows, _list));
    connect(&_state, &AppState::changed, this, &RequestsSection::_rebuild);
    _rebuild();
}

void RequestsSection::_rebuild()
{
    const Theme &t = theme();
    const RequestList requests(_state);
    // Every change of the central state lands here: the rows are made again only when what they
    // show, or whether the buttons may be pressed, changed.
    QStringList key{_state.busy() ? QStringLiteral("busy") : QString()};
    // Each row adds four strings after the busy mark, in display order. One incoming request with
    // id 7 from Ana, while idle, gives: empty, 7, Ana, the detail, in. A request that comes, goes,
    // moves or changes its text therefore changes the key. Anything new that a row shows from its
    // data belongs in here too, or the row would keep its old look.
    for (const QList<RequestList::Row> *rows : {&requests.incoming(), &requests.outgoing()})
        for (const RequestList::Row &row : *rows)
            key << row.request.id() << row.name << row.detail << (row.incoming ? QStringLiteral("in") : QStringLiteral("out"));
    // _shown has no value before the first build, so that one runs even with no requests and gets
    // as far as hiding the section.
    if (_shown && key == *_shown)
        return;
    _shown = key;
    dropRows(_list);
    auto addRow = [&](const RequestList::Row &row) {
        // The row's parent is _rows, and its labels and buttons are children of the row, so
        // dropRows removes them all by deleting this one widget.
        auto *line = new QWidget(_rows);
        line->setAccessibleName(row.name);
        auto *layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 4, 0, 4);
        layout->setSpacing(t.space.small);
        layout->addWidget(new AvatarImage(Profile(row.person), 32, line));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        // Long names and details are cut, so the answer buttons always stay in the row.
        for (const auto &[text, style, colour] : {std::tuple{row.name, TextStyle::label, t.ink()},
                                                  std::tuple{row.detail, TextStyle::caption, t.softInk()}}) {
            texts->addWidget(ElidedLabel::styled(text, style, colour, line));
        }
        layout->addLayout(texts, 1);
        // A copy, because row refers into the local request list, which is gone by the time a
        // button is clicked.
        const FriendRequest request = row.request;
        auto answer = [this, request](const QString &decision) { _state.answerRequest(request, decision); };
        if (row.incoming) {
            auto *decline = new Button(Button::Kind::outlined, QStringLiteral("✕"), line);
            decline->setAccessibleName(tr("Decline"));
            decline->setToolTip(tr("Decline"));
            decline->setCompact(true);
            auto *accept = new Button(Button::Kind::filled, QStringLiteral("✓"), line);
            accept->setAccessibleName(tr("Accept"));
            accept->setToolTip(tr("Accept"));
            accept->setCompact(true);
            // A mark each, so a small pill leaves the name and its line room in a 280-wide sidebar.
            for (Button *mark : {decline, accept})
                mark->setFixedWidth(40);
            // The enabled state is set once, when the row is built. It stays right because busy is
            // part of the key, so a change of busy builds the rows again.
            decline->setEnabled(!_state.busy());
            accept->setEnabled(!_state.busy());
            connect(decline, &QAbstractButton::clicked, this, [answer] { answer(QStringLiteral("decline")); });
            connect(accept, &QAbstractButton::clicked, this, [answer] { answer(QStringLiteral("accept")); });
            layout->addWidget(decline);
            layout->addWidget(accept);
        } else {
            auto *cancel = new Button(Button::Kind::text, tr("Cancel"), line);
            cancel->setCompact(true);
            cancel->setEnabled(!_state.busy());
            connect(cancel, &QAbstractButton::clicked, this, [answer] { answer(QStringLiteral("cancel")); });
            layout->addWidget(cancel);
        }
        _list->addWidget(line);
    };
    if (!requests.incoming().isEmpty()) {
        _list->addWidget(header(tr("FRIEND REQUESTS"), _rows));
        for (const RequestList::Row &row : requests.incoming())
            addRow(row);
    }
    if (!requests.outgoing().isEmpty()) {
        // This spacer is a layout item without a widget; dropRows deletes such items as well, so
        // gaps do not pile up over rebuilds.
        if (requests.gapAboveOutgoing() > 0)
            _list->addSpacing(requests.gapAboveOutgoing());
        _list->addWidget(header(tr("WAITING FOR AN ANSWER"), _rows));
        for (const RequestList::Row &row : requests.outgoing())
            addRow(row);
    }
    // The change signal still reaches a hidden section, so it comes back by itself with the next
    // request.
    setVisible(!requests.empty());
    updateGeometry();
}

void RequestsSection::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    // The half-pixel inset keeps the smoothed edge inside the widget, where it would otherwise be
    // clipped.
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    QColor tint = theme().selected();
    tint.setAlphaF(0.45);
    painter.fillPath(box, tint);
}

} // namespace zq
