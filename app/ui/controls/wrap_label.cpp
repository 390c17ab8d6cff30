/*
 * Wraps plain text with QTextLayout, breaking inside a word when it does not fit. _layOut() both
 * measures and paints, so the height given to the parent layout matches the lines drawn at that
 * width. Nothing is cached: a new text or font calls updateGeometry(), and the sizes are worked
 * out again when asked for.
 */
#include "app/ui/controls/wrap_label.h"

#include <QEvent>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace zq {

WrapLabel::WrapLabel(const QString &text, QWidget *parent) : QWidget(parent), _text(text)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag the layout around would not call heightForWidth().
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(text);
}

void WrapLabel::setText(const QString &text)
{
    if (text == _text)
        return;
    _text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

int WrapLabel::_layOut(int width, QPainter *painter) const
{
    QString text = _text;
    // QTextLayout does not break lines at '\n', but does at the Unicode line separator.
    text.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // At least 1, so a zero or negative width still gives a usable line.
        line.setLineWidth(qMax(1, width));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    if (painter)
        layout.draw(painter, QPointF(0, 0));
    return int(std::ceil(y));
}

int WrapLabel::heightForWidth(int width) const
{
    return _text.isEmpty() ? 0 : _layOut(width);
}

QSize WrapLabel::sizeHint() const
{
    // As wide as the longest line wants, measured as the lines are laid out (an advance summed by
    // the font metrics can fall short of it and wrap the last word); the layout around narrows
    // that and asks for the height.
    int widest = 0;
    for (const QString &line : _text.split(u'\n')) {
        QTextLayout layout(line, font());
        layout.beginLayout();
        QTextLine only = layout.createLine();
        // Wide enough that the line is not wrapped and its natural width can be read.
        if (only.isValid())
            only.setLineWidth(1e6);
        layout.endLayout();
        if (layout.lineCount() > 0)
            widest = qMax(widest, int(std::ceil(layout.lineAt(0).naturalTextWidth())));
    }
    // The extra pixel keeps the widest line from wrapping at its own hint: a natural width of 99.3
    // rounds up to 100 and gives 101. An empty text gives 1 by 0.
    return {widest + 1, heightForWidth(widest + 1)};
}

QSize WrapLabel::minimumSizeHint() const
{
    const QFontMetrics metrics(font());
    // Lets a layout squeeze the label to about four characters' width and one line.
    return {metrics.averageCharWidth() * 4, metrics.lineSpacing()};
}

void WrapLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    _layOut(width(), &painter);
}

void WrapLabel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateGeometry();
}

} // namespace zq
