/*
 * Renders contact sheets of characters to PNG files, so that looks, traits, gestures and moods can
 * be compared by eye. Each builder fills a list of cells, one per picture, and hands it to the
 * shared grid painter, which draws the character and its caption for each cell. The grid fills row
 * by row, so the nesting of a builder's loops and the column count it passes decide together what
 * a row and a column mean. The final function runs the builders with fixed characters, times and
 * styles and collects the paths that were saved.
 */
#include "sheets.h"

#include "zq_paint/text_block.h"
#include "zq_motion/character/animals.h"
#include "zq_motion/character/renderer.h"
#include "zq_motion/character/rig.h"

#include <QDir>
#include <QPainter>

namespace zq::sheets {

// `columns` must be at least 1, since the row count and the cell positions divide by it. An empty
// cell list gives zero rows, and the picture is then just the title strip.
QImage sheet(const QString &title, const std::vector<Cell> &cells, int columns, int cellWidth)
{
    // Integer arithmetic: a width of 220 gives 253, while 170 gives 195, the half pixel being
    // dropped.
    const int cellHeight = cellWidth * 460 / 400, caption = 22, header = 34;
    // Rounds up so that a part-filled last row gets its space: 35 cells in 9 columns give (35 + 8)
    // / 9 = 4 rows.
    const int rows = (int(cells.size()) + columns - 1) / columns;
    QImage image(columns * cellWidth, header + rows * (cellHeight + caption), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so the background has to be laid before anything is
    // drawn.
    image.fill(QColor(0xFB, 0xF7, 0xF2));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    TextStyle head;
    head.size = 18;
    head.weight = 600;
    head.colour = QColor(0x3D, 0x2E, 0x33);
    drawText(p, title, head, QPointF(10, 6));
    TextStyle label;
    label.size = 12;
    label.colour = QColor(0x5A, 0x4E, 0x52);
    label.align = Qt::AlignHCenter;
    // The strip under each picture is only 22 pixels high, with no room for a second line.
    label.maxLines = 1;
    for (size_t i = 0; i < cells.size(); ++i) {
        // The operators run left to right: with 6 columns of width 220, cell 7 has x = 1 * 220 and
        // y = 34 + 1 * (253 + 22) = 309.
        const int x = int(i) % columns * cellWidth, y = header + int(i) / columns * (cellHeight + caption);
        // The saved state keeps one cell's shift from adding to the next, and puts the caption
        // back in sheet coordinates.
        p.save();
        p.translate(x, y);
        DrawOptions options;
        options.gesture = cells[i].gesture;
        options.time = cells[i].time;
        options.reduced = cells[i].reduced;
        options.sleeping = cells[i].sleeping;
        options.peeking = cells[i].peeking;
        CharacterRenderer::draw(p, QSizeF(cellWidth, cellHeight), cells[i].look, options);
        p.restore();
        // Four pixels stay free on either side, which keeps neighbouring captions apart.
        TextBlock::layout(cells[i].caption, label, cellWidth - 8).draw(p, QPointF(x + 4, y + cellHeight + 2));
    }
    return image;
}

QImage presets()
{
    std::vector<Cell> cells;
    // Style is the outer loop and the six people match the six columns, so each style fills
    // exactly one row.
    for (PaintStyle style : kPaintStyles)
        for (int i = 0; i < 6; ++i)
            cells.push_back({CharacterLook(QStringLiteral("human-%1").arg(i), style), QStringLiteral("idle"), 0.3,
                             QStringLiteral("human-%1, style %2").arg(i).arg(int(style))});
    return sheet(QStringLiteral("The six people in styles 0, 1 and 2"), cells, 6);
}

QImage traitFamily(const QString &key)
{
    // A plain person, so the trait shows on its own; the hair traits leave off the headwear and
    // headwear shows on long hair, where covering it matters most.
    TraitList base = {{"hairStyle", "Short straight"}};
    // Replaces the whole base list, whereas the shirt below is added to it.
    if (key == QLatin1String("headwear") || key == QLatin1String("hairColor"))
        base = {{"hairStyle", "Long wavy"}};
    if (key == QLatin1String("bottom") || key == QLatin1String("bottomColor") || key == QLatin1String("shoes"))
        base.push_back({"top", "Shirt"});
    std::vector<Cell> cells;
    const QStringList values = CharacterLook::options(key);
    for (PaintStyle style : kPaintStyles)
        for (const QString &value : values) {
            // The trait on show is set last, so on the facialHair sheet its value follows the
            // "None" and is the one that counts.
            const CharacterLook look = CharacterLook(QStringLiteral("human-1"), style, base)
                                           .withTrait(QStringLiteral("facialHair"), QStringLiteral("None"))
                                           .withTrait(key, value);
            cells.push_back({look, QStringLiteral("idle"), 0.3, QStringLiteral("%1 (%2)").arg(value).arg(int(style))});
        }
    // One column per value makes each style a single row, with the same value lined up beneath
    // itself.
    return sheet(QStringLiteral("Trait \"%1\" in styles 0, 1 and 2").arg(key), cells, int(values.size()), 180);
}

QImage gestures(const QStringList &gestureIds, double time, PaintStyle style)
{
    std::vector<Cell> cells;
    // Six cells per gesture and six columns: a row is one gesture, a column one person.
    for (const QString &gesture : gestureIds)
        for (int i = 0; i < 6; ++i)
            cells.push_back({CharacterLook(QStringLiteral("human-%1").arg(i), style), gesture, time,
                             QStringLiteral("%1 human-%2 %3 s").arg(gesture).arg(i).arg(time)});
    return sheet(QStringLiteral("Gestures at %1 s, style %2").arg(time).arg(int(style)), cells, 6, 180);
}

QImage animals(PaintStyle style)
{
    std::vector<Cell> cells;
    for (const SpeciesEntry &entry : speciesTable()) {
        // The length is passed explicitly, so the key need not end in a zero byte.
        const QString id = QString::fromLatin1(entry.key.data(), qsizetype(entry.key.size()));
        cells.push_back({CharacterLook(id, style), QStringLiteral("idle"), 0.3, QStringLiteral("%1 (%2)").arg(speciesLabel(entry.species), id)});
    }
    for (const char *id : {"fox", "cat", "dragon", "bunny", "panda", "penguin", "somebody"})
        cells.push_back({CharacterLook(QString::fromLatin1(id), style), QStringLiteral("idle"), 0.3, QString::fromLatin1(id)});
    // The counts in the title are fixed text and do not follow the table; a new species needs them
    // changed by hand.
    return sheet(QStringLiteral("The 26 animals, the six creatures and an unknown identifier, style %1").arg(int(style)), cells, 9, 170);
}

QImage allGestures(const CharacterLook &look, double time)
{
    std::vector<Cell> cells;
    for (const QString &gesture : Rig::gestures())
        cells.push_back({look, gesture, time, gesture});
    return sheet(QStringLiteral("%1 (style %2) in every gesture at %3 s").arg(look.character()).arg(int(look.style())).arg(time), cells, 9, 160);
}

QImage reducedPoses(const CharacterLook &look)
{
    std::vector<Cell> cells;
    cells.push_back({look, QStringLiteral("idle"), 3, QStringLiteral("idle")});
    // `reduced` comes after the caption in Cell and is left out of the braces, so it starts as
    // false and is set on the stored cell.
    cells.back().reduced = true;
    for (const QString &gesture : Rig::gestures()) {
        cells.push_back({look, gesture, 0.4, gesture});
        cells.back().reduced = true;
    }
    return sheet(QStringLiteral("%1 under reduced motion").arg(look.character()), cells, 9, 160);
}

QImage frames()
{
    std::vector<Cell> cells;
    for (const char *id : {"human-2", "corgi", "bunny"}) {
        const QString who = QString::fromLatin1(id);
        // Builds one cell for the current character. The flags are positional: sleeping first,
        // then peeking, which is why the peeking call passes false before true.
        auto add = [&](const TraitList &traits, const QString &gesture, double time, const QString &caption, bool sleeping = false,
                       bool peeking = false, bool reduced = false) {
            Cell cell{CharacterLook(who, PaintStyle::plain, traits), gesture, time, QStringLiteral("%1: %2").arg(who, caption)};
            cell.sleeping = sleeping;
            cell.peeking = peeking;
            cell.reduced = reduced;
            cells.push_back(cell);
        };
        add({{"mood", "sad"}}, QStringLiteral("idle"), 1, QStringLiteral("sad"));
        add({{"mood", "happy"}}, QStringLiteral("idle"), 1, QStringLiteral("happy"));
        add({{"mood", "plans"}}, QStringLiteral("idle"), 1, QStringLiteral("plans"));
        add({}, QStringLiteral("idle"), 1, QStringLiteral("sleeping"), true);
        add({}, QStringLiteral("idle"), 1, QStringLiteral("peeking"), false, true);
        add({{"birthday", "yes"}}, QStringLiteral("idle"), 1, QStringLiteral("birthday"));
        add({{"affection", "partner"}}, QStringLiteral("wave"), 2.5, QStringLiteral("partner wave"));
        add({{"affection", "partner"}}, QStringLiteral("photo"), 3.4, QStringLiteral("partner photo"));
        add({{"mood", "sad"}}, QStringLiteral("confetti"), 2.5, QStringLiteral("sad confetti"));
    }
    // Nine columns match the nine calls per character, so each row is one character. Adding or
    // removing a call means changing this number too, or the rows drift apart.
    return sheet(QStringLiteral("Moods, sleep, peeking, birthday and partner"), cells, 9, 170);
}

QStringList writeAll(const QString &folder)
{
    QDir().mkpath(folder);
    QStringList written;
    // Only files that were really written enter the list; a failed save is passed over and the
    // remaining sheets are still attempted.
    auto save = [&](const QImage &image, const QString &name) {
        const QString file = QDir(folder).filePath(name + QStringLiteral(".png"));
        if (image.save(file))
            written << file;
    };
    save(presets(), QStringLiteral("presets"));
    for (const QString &key : CharacterLook::traitKeys())
        save(traitFamily(key), QStringLiteral("trait-%1").arg(key));
    const QStringList first = {"wave", "hug", "loveyou", "cheer", "thumbsup", "highfive", "missyou", "goodnight"};
    const QStringList second = {"sob", "laugh", "applause", "coffee", "confetti", "shy", "salute", "whatdoing"};
    save(gestures(first, 2.5, PaintStyle::plain), QStringLiteral("gestures-a"));
    save(gestures(second, 2.5, PaintStyle::speckled), QStringLiteral("gestures-b"));
    save(gestures({"wave", "hug", "cuddle", "wake", "proud", "sulk"}, 1.0, PaintStyle::stitched), QStringLiteral("gestures-c"));
    for (PaintStyle style : kPaintStyles)
        save(animals(style), QStringLiteral("animals-%1").arg(int(style)));
    // The time goes into the name as tenths of a second, padded to two digits: 0.8 becomes 08, 2.5
    // becomes 25 and 4.0 becomes 40. That keeps a decimal point out of the name and gives the nine
    // sheets distinct files.
    for (const char *id : {"human-1", "redpanda", "fox"})
        for (double time : {0.8, 2.5, 4.0})
            save(allGestures(CharacterLook(QString::fromLatin1(id)), time),
                 QStringLiteral("all-gestures-%1-%2").arg(QString::fromLatin1(id)).arg(time * 10, 2, 'f', 0, u'0'));
    for (const char *id : {"human-1", "redpanda", "fox"})
        save(reducedPoses(CharacterLook(QString::fromLatin1(id))), QStringLiteral("reduced-%1").arg(QString::fromLatin1(id)));
    save(frames(), QStringLiteral("frames"));
    return written;
}

} // namespace zq::sheets
