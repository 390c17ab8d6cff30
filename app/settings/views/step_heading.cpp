/*
 * Draws a numbered circle with a bold title beside it that wraps, and tells the layout how much
 * room this takes. The height reports and the painting share one measurement of the wrapped title,
 * so the row is as tall as what is drawn in it.
 */
#include "app/settings/views/step_heading.h"

#include "app/ui/theme.h"

#include <QPainter>

namespace zq {

namespace {

constexpr int kCircle = 26;
constexpr int kGap = 10;

QFont titleFont()
{
    QFont font = theme().font(TextStyle::bodyLarge);
    font.setWeight(QFont::Bold);
    return font;
}

} // namespace

StepHeading::StepHeading(int number, const QString &title, QWidget *parent) : QWidget(parent), _number(number), _title(title)
{
    setAccessibleName(title);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Makes a layout ask heightForWidth, so the row grows when a narrow width wraps the title.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QRect StepHeading::_titleBox(int width) const
{
    // The title gets what is left of the circle and gap: a width of 236 gives a box 200 wide
    // starting at 36. The lower bound of 1 keeps the box valid in a very narrow widget.
    const int left = kCircle + kGap;
    const QRect text = QFontMetrics(titleFont()).boundingRect(QRect(0, 0, std::max(1, width - left), 10000), Qt::TextWordWrap, _title);
    return QRect(left, 0, std::max(1, width - left), text.height());
}

QSize StepHeading::sizeHint() const
{
    return {kCircle + kGap + QFontMetrics(titleFont()).horizontalAdvance(_title), std::max(kCircle, _titleBox(400).height())};
}

QSize StepHeading::minimumSizeHint() const
{
    return {kCircle + kGap + 40, kCircle};
}

int StepHeading::heightForWidth(int width) const
{
    return std::max(kCircle, _titleBox(width).height());
}

void StepHeading::paintEvent(QPaintEvent *)
{
    const Theme &t = theme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect titleBox = _titleBox(width());
    // A title taller than the circle puts the circle level with its first line; otherwise both are
    // centred in the height.
    const int middle = titleBox.height() > kCircle ? QFontMetrics(titleFont()).height() / 2 : height() / 2;
    const QRectF circle(0, middle - kCircle / 2.0, kCircle, kCircle);
    painter.setPen(Qt::NoPen);
    painter.setBrush(t.accent());
    painter.drawEllipse(circle);
    QFont number = t.font(TextStyle::label);
    number.setWeight(QFont::Bold);
    painter.setFont(number);
    painter.setPen(t.onAccent());
    painter.drawText(circle, Qt::AlignCenter, QString::number(_number));
    painter.setFont(titleFont());
    painter.setPen(t.ink());
    const int top = titleBox.height() > kCircle ? 0 : (height() - titleBox.height()) / 2;
    painter.drawText(titleBox.translated(0, top), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, _title);
}

} // namespace zq
