#pragma once

#include <QColor>
#include <QGlyphRun>
#include <QList>
#include <QPainter>
#include <QSizeF>
#include <QString>

#include <limits>

namespace zq {

// How a text is set. Sizes are canvas units and may have fractions.
struct TextStyle {
    QString family;            // empty: the application's default family
    double size = 14;          // the font size
    int weight = 400;          // 100 … 900
    bool italic = false;
    double letterSpacing = 0;  // added after every character
    double lineHeight = 0;     // line distance as a multiple of size; 0 keeps the font's own
    Qt::Alignment align = Qt::AlignLeft; // AlignLeft, AlignHCenter or AlignRight within the width
    int maxLines = 0;          // 0: no limit
    bool ellipsis = true;      // a text cut by maxLines ends its last line with "…"
    QColor colour = Qt::black;
};

// A laid-out block of plain text: never read as markup, line breaks only at "\n" and where the
// width demands. Made once, drawn any number of times.
class TextBlock {
public:
    // `width` bounds the lines; infinity lays every paragraph out on one line.
    static TextBlock layout(const QString &text, const TextStyle &style,
                            double width = std::numeric_limits<double>::infinity());

    // The laid-out size: the widest line (or the given width when aligned within a finite width)
    // and the height of all lines.
    QSizeF size() const { return _size; }
    // The widest line's own width.
    double longestLine() const { return _longest; }
    int lineCount() const { return _lines; }
    // True when maxLines cut the text.
    bool cut() const { return _cut; }
    // Baseline of the first line, from the top.
    double firstBaseline() const { return _firstBaseline; }

    // Draws the block with its top-left corner at `topLeft`, in the style's colour.
    void draw(QPainter &painter, const QPointF &topLeft) const;
    void draw(QPainter &painter, const QPointF &topLeft, const QColor &colour) const;
    // The glyphs as laid out, relative to the top-left corner.
    const QList<QGlyphRun> &runs() const { return _runs; }

private:
    QList<QGlyphRun> _runs;
    QSizeF _size;
    double _longest = 0;
    double _firstBaseline = 0;
    int _lines = 0;
    bool _cut = false;
    QColor _colour;
};

// One line of plain text with its top-left at (x, y).
void drawText(QPainter &painter, const QString &text, const TextStyle &style, const QPointF &topLeft);

} // namespace zq
