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
    _full = text;
    setAccessibleDescription(text);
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
    setText(fontMetrics().elidedText(_full, Qt::ElideRight, qMax(1, width())));
}

} // namespace zq
