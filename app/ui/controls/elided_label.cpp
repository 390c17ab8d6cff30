#include "app/ui/controls/elided_label.h"

namespace zq {

ElidedLabel::ElidedLabel(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

ElidedLabel *ElidedLabel::styled(const QString &text, TextStyle style, const QColor &colour, QWidget *parent)
{
    auto *label = new ElidedLabel(parent);
    label->setFont(theme().font(style));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->setFullText(text);
    return label;
}

void ElidedLabel::setFullText(const QString &text)
{
    setFullText(text, QString());
}

void ElidedLabel::setFullText(const QString &text, const QString &tail)
{
    const bool hadTail = !_tail.isEmpty();
    _full = text;
    _tail = tail;
    setAccessibleDescription(text + tail);
    if (!tail.isEmpty()) {
        // The label may take more lines, but never cuts one of the tail's words.
        setWordWrap(true);
        int widest = fontMetrics().horizontalAdvance(QStringLiteral("…"));
        for (const QString &word : tail.split(' ', Qt::SkipEmptyParts))
            widest = qMax(widest, fontMetrics().horizontalAdvance(word));
        setMinimumWidth(widest + 1);
    } else if (hadTail) {
        setWordWrap(false);
        setMinimumWidth(0);
    }
    _elide();
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {1, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    _elide();
}

void ElidedLabel::_elide()
{
    const QFontMetrics metrics = fontMetrics();
    if (_tail.isEmpty()) {
        setText(metrics.elidedText(_full, Qt::ElideRight, qMax(1, width())));
        return;
    }
    const int wide = qMax(1, contentsRect().width() - 1);
    // One line while the tail and a few letters of the text fit; else the text cut on a line of
    // its own, and the tail wrapping under it.
    const int room = wide - metrics.horizontalAdvance(_tail);
    const QString line = metrics.elidedText(_full, Qt::ElideRight, room);
    if (room >= metrics.horizontalAdvance(_full.left(6) + QStringLiteral("…")) || line == _full)
        setText(line + _tail);
    else
        setText(metrics.elidedText(_full, Qt::ElideRight, wide) + '\n' + _tail.trimmed());
}

} // namespace zq
