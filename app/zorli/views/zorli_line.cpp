/*
 * Builds the widget for one chat message and picks its form once, in the constructor: centred
 * note, draft card or speech bubble. The line keeps a copy of the message and does not take up
 * later changes to it; shows() tells whether that copy still matches, so a line that no longer
 * does has to be replaced. Within an open draft, edits go from the field through the length limit
 * to the store, and the two buttons hand the draft's id to the store to send or discard it.
 */
#include "app/zorli/views/zorli_line.h"

#include "app/ui/controls/button.h"
#include "app/ui/controls/plain_label.h"
#include "app/ui/theme.h"
#include "zq_core/text.h"
#include "zq_zorli/zorli_mention.h"
#include "zq_zorli/zorli_store.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace zq {

namespace {

// A rounded, filled box behind its children.
class Bubble : public QWidget {
public:
    // An invalid border colour, such as a default QColor, means no outline: the user's own bubble
    // is drawn that way.
    Bubble(const QColor &fill, const QColor &border, QWidget *parent) : QWidget(parent), _fill(fill), _border(border) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
        painter.fillPath(path, _fill);
        if (_border.isValid()) {
            painter.setPen(QPen(_border, 1));
            painter.drawPath(path);
        }
    }

private:
    QColor _fill;
    QColor _border;
};

// Wrapped text that asks for the width its longest line needs, up to `widest`: a plain wrapping
// label asks for a narrow column whatever room there is, which left short replies in tall slivers.
class BubbleText : public QLabel {
public:
    BubbleText(const QString &text, int widest, QWidget *parent) : QLabel(text, parent), _widest(widest) {}

    QSize sizeHint() const override
    {
        // Measures the wrapped text in a box `widest` wide and 1 << 20 high, so that height does
        // not limit it. A short reply 60 pixels wide asks for 61, while a long one stays near
        // `widest`; the lower bound keeps the width at 1 or more.
        const int width = std::max(1, fontMetrics().boundingRect(QRect(0, 0, _widest, 1 << 20),
                                                                 Qt::TextWordWrap | Qt::TextWrapAnywhere, text()).width() + 1);
        return {width, heightForWidth(width)};
    }

private:
    int _widest;
};

// The plain text format makes markup in a message show as typed characters; by default QLabel
// guesses the format and may render it as rich text.
QLabel *selectableText(const QString &text, QWidget *parent, int widest = ZorliLine::maxBubbleWidth)
{
    auto *label = new BubbleText(text, widest, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(theme().font(TextStyle::body));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, theme().ink());
    label->setPalette(palette);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

} // namespace

ZorliLine::ZorliLine(ZorliStore &store, const ZorliMessage &message, QWidget *parent)
    : QWidget(parent)
    , _store(store)
    , _message(message)
{
    const Theme &t = theme();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, t.space.tiny, 0, t.space.tiny);
    if (message.role == QLatin1String("note")) {
        QLabel *note = plainLabel(message.text, TextStyle::small, t.softInk(), this);
        QFont italic = note->font();
        italic.setItalic(true);
        note->setFont(italic);
        note->setWordWrap(true);
        note->setAlignment(Qt::AlignCenter);
        note->setAccessibleName(QStringLiteral("note"));
        row->addWidget(note);
        return;
    }
    if (message.isDraft()) {
        row->addWidget(_draftCard());
        row->addStretch(1);
        return;
    }
    const bool mine = message.role == QLatin1String("user");
    auto *bubble = new Bubble(mine ? t.selected() : t.card(), mine ? QColor() : t.divider(), this);
    bubble->setAccessibleName(mine ? QStringLiteral("user line") : QStringLiteral("zorli line"));
    bubble->setMaximumWidth(maxBubbleWidth);
    auto *inside = new QVBoxLayout(bubble);
    inside->setContentsMargins(t.space.medium + 2, t.space.small + 2, t.space.medium + 2, t.space.small + 2);
    // The text gets the bubble's limit less both side margins; with a medium space of 12 that is
    // 440 - 28 = 412, so text and margins together fit in 440.
    inside->addWidget(selectableText(message.text, bubble, maxBubbleWidth - 2 * (t.space.medium + 2)));
    bubble->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    if (mine)
        row->addStretch(1);
    row->addWidget(bubble);
    if (!mine)
        row->addStretch(1);
}

bool ZorliLine::shows(const ZorliMessage &message) const
{
    // While the user types, the store's text moves on but `_message` keeps the text it was built
    // with. Comparing the two for an open draft would call the line outdated at the first
    // keystroke. Once the state turns from open to sent, the id still matches but this returns
    // false, and the card has to be built anew.
    if (message.id != _message.id || message.draftState != _message.draftState)
        return false;
    // An open draft keeps its own field; the store's text follows it.
    return _message.draftState == QLatin1String("open") || message.text == _message.text;
}

QWidget *ZorliLine::_draftCard()
{
    const Theme &t = theme();
    auto *card = new Bubble(t.card(), t.outline(), this);
    card->setAccessibleName(QStringLiteral("draft"));
    card->setMaximumWidth(maxBubbleWidth);
    card->setMinimumWidth(std::min(maxBubbleWidth, 300));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(t.space.large, t.space.medium, t.space.large, t.space.medium);
    column->setSpacing(t.space.small);
    const QString name = _message.draftToName.value_or(QString());
    column->addWidget(plainLabel(QStringLiteral("Draft for ") + name, TextStyle::label, t.softInk(), card));
    const QString state = _message.draftState.value_or(QString());
    if (state == QLatin1String("open")) {
        _field = new QPlainTextEdit(card);
        _field->setAccessibleName(QStringLiteral("draft text"));
        _field->setPlainText(utf16Cut(_message.text, draftFieldLimit));
        _field->setFont(t.font(TextStyle::body));
        const int line = QFontMetrics(_field->font()).lineSpacing();
        _field->setFixedHeight(3 * line + 14);
        _field->setTabChangesFocus(true);
        column->addWidget(_field);
        _counter = plainLabel(QString(), TextStyle::caption, t.softInk(), card);
        _counter->setAlignment(Qt::AlignRight);
        column->addWidget(_counter);
        auto count = [this] { _counter->setText(QStringLiteral("%1/%2").arg(_field->toPlainText().size()).arg(draftFieldLimit)); };
        count();
        // Connected after the first text is in, so building the card writes nothing to the store.
        // Sizes count UTF-16 units, so an emoji outside the basic plane takes two of the 120.
        connect(_field, &QPlainTextEdit::textChanged, this, [this, count] {
            const QString text = _field->toPlainText();
            if (text.size() > draftFieldLimit) {
                // The field stops at its limit: the extra characters do not go in.
                const QSignalBlocker block(_field);
                // With the field's signals blocked, setPlainText does not run this handler again
                // inside itself. It does reset the cursor, so the position is kept and capped to
                // the new length: a paste that leaves it at 125 puts it at the end of the cut
                // text, while 70 stays 70.
                QTextCursor cursor = _field->textCursor();
                const int at = cursor.position();
                _field->setPlainText(utf16Cut(text, draftFieldLimit));
                cursor = _field->textCursor();
                cursor.setPosition(std::min(at, int(_field->toPlainText().size())));
                _field->setTextCursor(cursor);
            }
            count();
            _store.updateDraft(_message.id, _field->toPlainText());
        });
        auto *buttons = new QHBoxLayout;
        auto *send = new Button(Button::Kind::filled, QStringLiteral("Send to ") + ZorliMention::firstWord(name), card);
        send->setCompact(true);
        auto *discard = new Button(Button::Kind::outlined, QStringLiteral("Discard"), card);
        discard->setCompact(true);
        buttons->addWidget(send);
        buttons->addWidget(discard);
        buttons->addStretch(1);
        column->addLayout(buttons);
        // Captures the store and a copy of the id instead of `this`, so the handler reads nothing
        // from the line, even if the store's change leads to its replacement.
        connect(send, &QAbstractButton::clicked, this, [store = &_store, id = _message.id] { store->sendDraft(id); });
        connect(discard, &QAbstractButton::clicked, this, [store = &_store, id = _message.id] { store->discardDraft(id); });
    } else {
        QLabel *text = selectableText(_message.text, card);
        if (state == QLatin1String("discarded")) {
            QFont struck = text->font();
            struck.setStrikeOut(true);
            text->setFont(struck);
            text->setStyleSheet(QString());
        }
        column->addWidget(text);
        column->addWidget(plainLabel(state == QLatin1String("sent") ? QStringLiteral("Sent ✓") : QStringLiteral("Discarded"),
                                     TextStyle::small, state == QLatin1String("sent") ? t.success() : t.softInk(), card));
    }
    return card;
}

} // namespace zq
