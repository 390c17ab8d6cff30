/*
 * Turns a string and a style into positioned glyph runs that can be drawn repeatedly without
 * laying the text out again. layout() normalises the text, breaks it into lines and, when there
 * are too many, rebuilds the last one with an ellipsis. It then places the lines on evenly spaced
 * baselines and copies out their glyph runs. draw() only replays those runs, so position and
 * colour can change from call to call.
 */
#include "zq_paint/text_block.h"

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace zq {
namespace {

// Layout happens against a fixed 96-dpi device, and the glyph runs carry raw fonts of an exact pixel
// size, so a text measures and draws the same on every target and at fractional sizes.
const QImage &referenceDevice()
{
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        // 3780 dots per metre × 0.0254 is 96.01, which Qt reports as 96 dpi.
        image.setDotsPerMeterX(3780);
        image.setDotsPerMeterY(3780);
        return image;
    }();
    return device;
}

QFont fontFor(const TextStyle &style)
{
    QFont font = QGuiApplication::font();
    if (!style.family.isEmpty())
        font.setFamily(style.family);
    const double size = std::isfinite(style.size) ? std::clamp(style.size, 0.01, 4096.0) : 14.0;
    // setPixelSize() takes only whole numbers, so the size goes through points: 20 pixels × 72 /
    // 96 = 15 points.
    font.setPointSizeF(size * 72.0 / referenceDevice().logicalDpiY());
    font.setWeight(QFont::Weight(std::clamp(style.weight, 1, 1000)));
    font.setItalic(style.italic);
    if (std::isfinite(style.letterSpacing) && style.letterSpacing != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, style.letterSpacing);
    font.setKerning(true);
    // Hinting would snap glyph shapes to the pixel grid, and text would no longer scale evenly at
    // fractional sizes.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QString plain(const QString &text)
{
    QString out = text;
    // Must come before the loop, or each CR LF pair would become two line breaks.
    out.replace(QLatin1String("\r\n"), QStringLiteral("\n"));
    for (QChar &c : out) {
        // QTextLayout breaks lines at the line separator, not at a newline character.
        if (c == u'\n' || c == u'\r')
            c = QChar::LineSeparator;
        else if (c == u'\t')
            c = u' ';
    }
    return out;
}

struct Laid {
    QTextLayout layout;
    int lines = 0;
};

void layOut(QTextLayout &layout, double width, int lineLimit, int &lines)
{
    QTextOption option;
    option.setWrapMode(std::isfinite(width) ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    option.setAlignment(Qt::AlignLeft);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    lines = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(std::isfinite(width) ? std::max(0.0, width) : 1e7);
        ++lines;
        // Stops one line past the limit: a count of lineLimit + 1 tells the caller that text is
        // left over, without laying out the rest.
        if (lineLimit > 0 && lines > lineLimit)
            break;
    }
    layout.endLayout();
}

} // namespace

TextBlock TextBlock::layout(const QString &input, const TextStyle &style, double width)
{
    TextBlock block;
    block._colour = style.colour;
    const QFont font = fontFor(style);
    QString text = plain(input);
    // Read back from the font, so line heights use the clamped size even when the style's own is
    // out of range or not finite.
    const double size = font.pointSizeF() * referenceDevice().logicalDpiY() / 72.0;

    auto layout = std::make_unique<QTextLayout>(text, font, const_cast<QImage *>(&referenceDevice()));
    int lines = 0;
    layOut(*layout, width, style.maxLines, lines);
    if (style.maxLines > 0 && lines > style.maxLines) {
        block._cut = true;
        // Keep the lines that fit; the last of them takes the rest of the text, cut to fit with an ellipsis.
        const QTextLine last = layout->lineAt(style.maxLines - 1);
        const int lastStart = last.textStart();
        QString head = text.left(lastStart);
        QString rest = text.mid(lastStart);
        // The rest must form a single line. With two lines allowed and no width limit, "one",
        // "two", "three" become "one" and "two three…".
        rest.replace(QChar::LineSeparator, u' ');
        const QString mark = style.ellipsis ? QStringLiteral("…") : QString();
        auto fits = [&](const QString &candidate) {
            QTextLayout probe(candidate, font, const_cast<QImage *>(&referenceDevice()));
            int n = 0;
            layOut(probe, std::numeric_limits<double>::infinity(), 0, n);
            return !std::isfinite(width) || probe.lineAt(0).naturalTextWidth() <= width + 1e-6;
        };
        // Grapheme boundaries, so a cut never splits a character.
        QList<int> bounds;
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, rest);
        // Position 0 is always stored first, so the list is never empty and the search below can
        // fall back to an empty prefix.
        for (int p = 0; p != -1; p = int(finder.toNextBoundary()))
            bounds.push_back(p);
        // Halving relies on longer prefixes being wider. If none fits, best stays 0 and only the
        // mark is shown.
        int lo = 0, hi = int(bounds.size()) - 1, best = 0;
        while (lo <= hi) { // the longest prefix that fits with the mark
            const int mid = (lo + hi) / 2;
            if (fits(rest.left(bounds[mid]).trimmed() + mark)) {
                best = mid;
                lo = mid + 1;
            } else {
                hi = mid - 1;
            }
        }
        QString lastLine = rest.left(bounds[best]);
        // Drops the spaces before the mark, as the measurement in fits() did.
        while (!lastLine.isEmpty() && lastLine.back().isSpace())
            lastLine.chop(1);
        text = head;
        // A line that broke inside a word leaves no space or separator behind. Without one, the
        // shortened last line could flow back onto the line above.
        if (!head.isEmpty() && !head.back().isSpace() && head.back() != QChar::LineSeparator)
            text += QChar::LineSeparator;
        text += lastLine + mark;
        layout = std::make_unique<QTextLayout>(text, font, const_cast<QImage *>(&referenceDevice()));
        layOut(*layout, width, style.maxLines, lines);
        // The second pass may again count one line past the limit.
        lines = std::min(lines, style.maxLines);
    }

    const QFontMetricsF metrics(font, &referenceDevice());
    const double ascent = metrics.ascent(), descent = metrics.descent();
    const bool custom = std::isfinite(style.lineHeight) && style.lineHeight > 0;
    // For size 20 and line height 1.5 the box is 30; with ascent 16 and descent 4 the baseline
    // then sits at 30 × 16 / 20 = 24.
    const double lineBox = custom ? style.lineHeight * size : metrics.lineSpacing();
    // A taller line shares its extra room between above and below in proportion to ascent and descent.
    const double baseline = custom ? ascent * lineBox / std::max(1e-6, ascent + descent) : ascent;

    double longest = 0;
    for (int i = 0; i < lines; ++i)
        longest = std::max(longest, layout->lineAt(i).naturalTextWidth());
    const double boxWidth = std::isfinite(width) ? width : longest;
    for (int i = 0; i < lines; ++i) {
        QTextLine line = layout->lineAt(i);
        double x = 0;
        const double free = boxWidth - line.naturalTextWidth();
        if (style.align & Qt::AlignHCenter)
            x = free / 2;
        else if (style.align & Qt::AlignRight)
            x = free;
        // Subtracting the line's own ascent keeps baselines evenly spaced even where a fallback
        // font, as for emoji, makes one line taller.
        line.setPosition(QPointF(x, i * lineBox + baseline - line.ascent()));
    }
    // Glyph runs carry their positions, so they are taken only after the lines have been placed;
    // the layout itself is then dropped.
    for (int i = 0; i < lines; ++i)
        block._runs += layout->lineAt(i).glyphRuns();
    block._lines = lines;
    block._longest = longest;
    block._firstBaseline = baseline;
    // Centred and right-aligned lines are placed within the full width, so the block reports it;
    // left-aligned text reports just its longest line.
    block._size = QSizeF(std::isfinite(width) && (style.align & (Qt::AlignHCenter | Qt::AlignRight)) ? width : longest,
                         lines * lineBox);
    return block;
}

void TextBlock::draw(QPainter &painter, const QPointF &topLeft) const
{
    draw(painter, topLeft, _colour);
}

void TextBlock::draw(QPainter &painter, const QPointF &topLeft, const QColor &colour) const
{
    painter.save();
    // The runs hold no colour, so the pen alone decides it.
    painter.setPen(colour);
    for (const QGlyphRun &run : _runs)
        painter.drawGlyphRun(topLeft, run);
    painter.restore();
}

void drawText(QPainter &painter, const QString &text, const TextStyle &style, const QPointF &topLeft)
{
    TextBlock::layout(text, style).draw(painter, topLeft);
}

} // namespace zq
