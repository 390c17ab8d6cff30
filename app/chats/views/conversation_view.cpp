/*
 * Places bubbles as rectangles in content coordinates and paints the ones in sight. New bubbles
 * and resizes go through _layout(), which measures each bubble, stacks it below the one before and
 * sets the scroll range; paintEvent() then only shifts the stored rectangles. _placed matches
 * _bubbles index by index, so a change to the bubbles needs a new layout before the next paint.
 * Measuring and painting wrap text through the same helper, which keeps the stored heights true to
 * what is drawn.
 */
#include "app/chats/views/conversation_view.h"

#include "app/ui/theme.h"

#include <QFontMetrics>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>

#include <cmath>

namespace zq {

namespace {
constexpr int kPadX = 14;
constexpr int kPadY = 9;
constexpr int kGap = 8;
constexpr int kMargin = 16;
constexpr int kLineGap = 3;
constexpr qreal kRadius = 16;

// Wraps at word boundaries, and inside a word only when it is longer than the line.
QTextLayout *laidOut(QTextLayout &layout, const QFont &font, int width, Qt::Alignment align = Qt::AlignLeft)
{
    QTextOption option(align);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setFont(font);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    // createLine() gives an invalid line once the text is used up. The width is set before the
    // height is read, because setting it is what fills the line with text.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return &layout;
}

QSize measured(const QFont &font, const QString &text, int width)
{
    QTextLayout layout(text);
    laidOut(layout, font, width);
    qreal used = 0;
    // The widest line's natural width, not the width offered, lets a bubble shrink around a short
    // text.
    for (int i = 0; i < layout.lineCount(); ++i)
        used = std::max(used, layout.lineAt(i).naturalTextWidth());
    // Rounded up, so that drawing in this width breaks the lines where measuring did.
    return QSize(int(std::ceil(used)), int(std::ceil(layout.boundingRect().height())));
}

void drawWrapped(QPainter &painter, const QFont &font, const QString &text, const QRect &box,
                 Qt::Alignment align = Qt::AlignLeft)
{
    QTextLayout layout(text);
    laidOut(layout, font, box.width(), align);
    layout.draw(&painter, box.topLeft());
}

} // namespace

ConversationView::ConversationView(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setAccessibleName(QStringLiteral("Conversation"));
    // The bubbles are painted at an offset taken from the scroll bar, so each step needs a repaint
    // of the viewport.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(), qOverload<>(&QWidget::update));
}

void ConversationView::setBubbles(QList<BubbleLines> bubbles)
{
    // Asked before the layout changes the scroll range. An empty list counts as being at the
    // bottom, so the first bubbles open at the newest.
    const bool stick = atBottom() || _bubbles.isEmpty();
    _bubbles = std::move(bubbles);
    _laidWidth = -1;
    _layout();
    if (stick)
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    viewport()->update();
}

bool ConversationView::atBottom() const
{
    // Four pixels of slack still count as the bottom. When everything fits, the maximum is 0 and
    // this is true.
    return verticalScrollBar()->value() >= verticalScrollBar()->maximum() - 4;
}

// Sizes one bubble at the origin; _layout() moves it into place. A spark or time height of 0 means
// that line is absent, and paintEvent() skips it by the same test.
ConversationView::Placed ConversationView::_measure(const BubbleLines &lines, int maxWidth) const
{
    const Theme &t = theme();
    const QFont small = t.font(TextStyle::small);
    const QFont body = t.font(TextStyle::body);
    const int inner = std::max(40, maxWidth - 2 * kPadX);
    Placed placed;
    int width = 0;
    if (!lines.spark.isEmpty()) {
        const QSize r = measured(small, lines.spark, inner);
        placed.sparkHeight = r.height();
        width = std::max(width, r.width());
    }
    if (!lines.text.isEmpty()) {
        const QSize r = measured(body, lines.text, inner);
        placed.textHeight = r.height();
        width = std::max(width, r.width());
    } else {
        // A moment without text still takes one line of the body font.
        placed.textHeight = QFontMetrics(body).height();
    }
    if (!lines.time.isEmpty()) {
        const QSize r = measured(small, lines.time, inner);
        placed.timeHeight = r.height();
        width = std::max(width, r.width());
    }
    int height = placed.textHeight;
    if (placed.sparkHeight)
        height += placed.sparkHeight + kLineGap;
    if (placed.timeHeight)
        height += placed.timeHeight + kLineGap;
    // With a spark of 16, a text of 20 and a time of 16 pixels the height is 20 + 19 + 19 = 58,
    // and 76 with the padding.
    placed.box = QRect(0, 0, std::min(width, inner) + 2 * kPadX, height + 2 * kPadY);
    return placed;
}

void ConversationView::_layout()
{
    const int available = viewport()->width();
    _laidWidth = available;
    // A viewport of 1000 gives 420, one of 300 gives 268, and one of 100 gives the lower limit of
    // 120.
    const int maxWidth = std::min(kMaxBubbleWidth, std::max(120, available - 2 * kMargin));
    _placed.clear();
    _placed.reserve(_bubbles.size());
    int y = kMargin;
    for (const BubbleLines &lines : std::as_const(_bubbles)) {
        Placed placed = _measure(lines, maxWidth);
        const int x = lines.own ? available - kMargin - placed.box.width() : kMargin;
        placed.box.moveTo(x, y);
        y += placed.box.height() + kGap;
        _placed.append(placed);
    }
    // `y` already includes a gap after the last bubble, which the bottom margin replaces. Two
    // bubbles of 76 give 16 + 76 + 8 + 76 + 16 = 192.
    _contentHeight = _bubbles.isEmpty() ? 0 : y - kGap + kMargin;
    const int shown = viewport()->height();
    verticalScrollBar()->setPageStep(shown);
    // Content of 192 in a viewport of 150 scrolls from 0 to 42; content that fits leaves the range
    // at 0.
    verticalScrollBar()->setRange(0, std::max(0, _contentHeight - shown));
}

QRect ConversationView::bubbleRect(int index) const
{
    if (index < 0 || index >= _placed.size())
        return {};
    return _placed[index].box;
}

void ConversationView::resizeEvent(QResizeEvent *event)
{
    // Read first, because the new layout moves the maximum.
    const bool stick = atBottom();
    QAbstractScrollArea::resizeEvent(event);
    _layout();
    if (stick)
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void ConversationView::paintEvent(QPaintEvent *event)
{
    if (_laidWidth != viewport()->width())
        _layout();
    const Theme &t = theme();
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    // Anchored at the bottom: a short conversation sits low, next to the text box.
    const int shown = viewport()->height();
    // Content of 192 in a viewport of 500 starts 308 down; longer content scrolled to 400 is
    // shifted up by 400.
    const int offset = _contentHeight < shown ? shown - _contentHeight : -verticalScrollBar()->value();
    // The area to repaint, turned back into content coordinates to compare with the stored boxes.
    const QRect visible = event->rect().translated(0, -offset);
    for (int i = 0; i < _placed.size(); ++i) {
        const Placed &placed = _placed[i];
        if (placed.box.bottom() < visible.top() || placed.box.top() > visible.bottom())
            continue;
        const BubbleLines &lines = _bubbles[i];
        const QRectF box = QRectF(placed.box.translated(0, offset)).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor fill = t.card();
        if (lines.own)
            fill = lines.partner ? t.palette.blush : t.palette.lilac;
        QColor border = t.divider();
        if (lines.partner) {
            border = t.danger();
            border.setAlphaF(0.4);
        }
        painter.setPen(QPen(border, 1));
        painter.setBrush(fill);
        painter.drawRoundedRect(box, kRadius, kRadius);
        // The box is at least as wide as its widest measured line, so the text wraps into the
        // heights stored by _measure().
        const int inner = placed.box.width() - 2 * kPadX;
        int y = int(box.top()) + kPadY;
        const int x = int(box.left()) + kPadX;
        if (placed.sparkHeight) {
            painter.setFont(t.font(TextStyle::small));
            painter.setPen(t.softInk());
            drawWrapped(painter, t.font(TextStyle::small), lines.spark, QRect(x, y, inner, placed.sparkHeight));
            y += placed.sparkHeight + kLineGap;
        }
        painter.setFont(t.font(TextStyle::body));
        painter.setPen(t.ink());
        drawWrapped(painter, t.font(TextStyle::body), lines.text, QRect(x, y, inner, placed.textHeight));
        y += placed.textHeight + kLineGap;
        if (placed.timeHeight) {
            painter.setFont(t.font(TextStyle::small));
            painter.setPen(t.softInk());
            drawWrapped(painter, t.font(TextStyle::small), lines.time, QRect(x, y, inner, placed.timeHeight), Qt::AlignRight);
        }
    }
}

} // namespace zq
