/*
 * Builds theme-styled labels and dividers; the colour goes into the label's own palette, and a
 * given parent owns the result.
 */
#include "app/ui/controls/plain_label.h"

#include "app/ui/controls/hairline.h"
#include "app/ui/theme.h"

#include <QPalette>

namespace zq {

QLabel *plainLabel(const QString &text, TextStyle style, const QColor &colour, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Set explicitly, since QLabel's default format guesses at rich text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(theme().font(style));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

QFrame *divider(QWidget *parent)
{
    return new Hairline(Qt::Horizontal, parent);
}

} // namespace zq
