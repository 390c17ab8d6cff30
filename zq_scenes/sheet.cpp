/*
 * Renders a spark at a list of show times into one grid image, so a show can be inspected without
 * a window. contactSheet sizes the grid, builds one ShowFrame and paints it once per time, moving
 * the painter's origin from cell to cell and writing a caption below each picture.
 * writeContactSheet finds the spark by id first and saves the result. The characters and the
 * default avatar are loaded or drawn here and handed to the frame before the first cell is
 * painted.
 */
#include "zq_scenes/sheet.h"

#include "zq_scenes/show_frame.h"

#include "zq_core/assets.h"
#include "zq_paint/text_block.h"
#include "zq_motion/character/renderer.h"

#include <QPainter>

#include <algorithm>

namespace zq {

QImage contactSheet(const Spark &spark, const QList<double> &times, const SheetOptions &options)
{
    // At least one column even for an empty list, since the row count divides by it. Six times at
    // four columns give (6 + 3) / 4 = 2 rows; no times give no rows and an image of the header
    // alone.
    const int columns = std::max(1, std::min(options.columns, int(std::max<qsizetype>(1, times.size()))));
    const int rows = int((times.size() + columns - 1) / columns);
    const int gap = 12, caption = 30, header = 44;
    const QSize cell = options.frame.isValid() ? options.frame : QSize(480, 300);
    QImage sheet(gap + columns * (cell.width() + gap), header + rows * (cell.height() + caption + gap),
                 QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(0x24, 0x22, 0x2A));
    QPainter p(&sheet);
    p.setRenderHint(QPainter::Antialiasing);
    TextStyle head;
    head.size = 20;
    head.weight = 600;
    head.colour = QColor(0xF4, 0xF0, 0xEA);
    QString heading = QStringLiteral("%1 · %2").arg(spark.id, spark.title);
    if (options.partner)
        heading += QStringLiteral(" · partner");
    if (options.reduceMotion)
        heading += QStringLiteral(" · reduced motion");
    drawText(p, heading, head, QPointF(gap, 10));

    // One frame serves the whole sheet: the cells share a size, so the fit scale stays the same
    // and the texts are laid out once.
    ShowFrame frame(spark, options.note, options.partner, options.reduceMotion);
    frame.avatar = options.avatar.isNull() ? sampleAvatar() : options.avatar;
    frame.characters = sheetCharacters();
    const double seconds = ShowFrame::showSeconds(spark.id, options.reduceMotion);
    TextStyle label;
    label.size = 15;
    label.colour = QColor(0xC8, 0xC2, 0xBA);
    for (qsizetype i = 0; i < times.size(); ++i) {
        const int col = int(i % columns), row = int(i / columns);
        const QPoint origin(gap + col * (cell.width() + gap), header + row * (cell.height() + caption + gap));
        // The shift to the cell must be undone before the caption, which is placed in sheet
        // coordinates.
        p.save();
        p.translate(origin);
        // Full opacity: the sheet shows the picture, not the fade.
        frame.paint(p, QSizeF(cell), times[i], 1.0);
        p.restore();
        drawText(p, sheetCaption(times[i], seconds, options.reduceMotion), label,
                 QPointF(origin.x(), origin.y() + cell.height() + 6));
    }
    return sheet;
}

bool writeContactSheet(const QString &path, const QString &id, const QList<double> &times, const SheetOptions &options)
{
    // An unknown id doesn't fail here, because sheetSpark substitutes a spark; false comes from
    // saving.
    return contactSheet(sheetSpark(id), times, options).save(path);
}

QString sheetCaption(double t, double seconds, bool reduceMotion)
{
    // Under reduced motion the scene holds one still frame for the whole show, whatever its time.
    if (reduceMotion)
        return QStringLiteral("still frame at t = %1 s · shown %2 s").arg(t, 0, 'f', 2).arg(seconds, 0, 'f', 1);
    return QStringLiteral("t = %1 s of %2 s").arg(t, 0, 'f', 2).arg(seconds, 0, 'f', 1);
}

Spark sheetSpark(const QString &id)
{
    try {
        if (auto spark = Catalogue::loadDefault().spark(id))
            return *spark;
    } catch (const std::exception &) {
        // No catalogue beside the program: the sheet still shows the fallback scene.
    }
    // Reached when the catalogue throws and also when it loads but lacks the id. The requested id
    // is kept, as the show's length is looked up by it.
    Spark spark;
    spark.id = id;
    spark.title = QStringLiteral("A little something");
    spark.detail = QStringLiteral("Thinking of you today, and sending a smile your way.");
    spark.palette = Catalogue::defaultPalette;
    return spark;
}

QList<QImage> sheetCharacters()
{
    QList<QImage> pictures;
    for (const char *name : {"bunny", "panda", "cat", "penguin"}) {
        // A file that is absent or unreadable loads as a null image and is skipped, so later
        // pictures move up a place.
        const QImage image(findAsset(QStringLiteral("characters/%1.png").arg(QLatin1String(name))));
        if (!image.isNull())
            pictures.append(image);
    }
    return pictures;
}

QImage sampleAvatar(int side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    CharacterRenderer::draw(p, QSizeF(side, side), CharacterLook(QStringLiteral("human-2")));
    return image;
}

} // namespace zq
