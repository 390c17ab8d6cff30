// Writes the character contact sheets, or one look as a picture, for people to look at.
//   zq_motion_render [FOLDER]                        every sheet into FOLDER (default: pictures/motion)
//   zq_motion_render --row ID,ID,... [--drawing N] [--size PX] [--gesture G --time T] [--trait K=V]... OUT.png
//   zq_motion_render --look ID [--drawing N] [--size PX] [--gesture G --time T] [--trait K=V]... [--zoom x,y,w,h] OUT.png

#include "sheets.h"

#include "zq_motion/character/renderer.h"

#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>

// Picks one of three jobs, tested in this order: --row, then --look, then the full set of sheets,
// so --row wins when both options are given. The exit code is 0 on success, 1 when nothing could
// be written and 2 when the arguments are unusable.
int main(int argc, char **argv)
{
    // A render tool needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt chooses its platform plugin in this constructor, so the variable has to be set before it.
    // A value the caller has already set is kept.
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Renders character contact sheets as PNG."));
    parser.addHelpOption();
    QCommandLineOption lookOption(QStringLiteral("look"), QStringLiteral("Character identifier to draw alone."), QStringLiteral("id"));
    QCommandLineOption styleOption(QStringLiteral("drawing"), QStringLiteral("Drawing style 0, 1 or 2."), QStringLiteral("n"), QStringLiteral("0"));
    QCommandLineOption sizeOption(QStringLiteral("size"), QStringLiteral("Square picture size in pixels."), QStringLiteral("px"), QStringLiteral("512"));
    QCommandLineOption gestureOption(QStringLiteral("gesture"), QStringLiteral("Gesture to pose."), QStringLiteral("id"), QStringLiteral("idle"));
    // The default only feeds value(); isSet() stays false until the user types the option. The
    // --look branch relies on that difference.
    QCommandLineOption timeOption(QStringLiteral("time"), QStringLiteral("Seconds into the gesture."), QStringLiteral("s"), QStringLiteral("0"));
    QCommandLineOption zoomOption(QStringLiteral("zoom"),
                                  QStringLiteral("Only the box region x,y,w,h (character-box units), magnified by --size / 400."),
                                  QStringLiteral("x,y,w,h"));
    QCommandLineOption traitOption(QStringLiteral("trait"), QStringLiteral("A trait as key=value (repeatable)."), QStringLiteral("key=value"));
    QCommandLineOption rowOption(QStringLiteral("row"), QStringLiteral("Several identifiers side by side, each --size wide."), QStringLiteral("ids"));
    QCommandLineOption reducedOption(QStringLiteral("reduced"), QStringLiteral("Reduced motion."));
    QCommandLineOption sleepingOption(QStringLiteral("sleeping"), QStringLiteral("Asleep."));
    QCommandLineOption peekingOption(QStringLiteral("peeking"), QStringLiteral("Peeking."));
    parser.addOptions({rowOption, reducedOption, sleepingOption, peekingOption});
    parser.addOptions({lookOption, styleOption, sizeOption, gestureOption, timeOption, zoomOption, traitOption});
    parser.addPositionalArgument(QStringLiteral("output"), QStringLiteral("Folder for sheets, or the PNG file with --look."));
    // Prints the help or an error and exits by itself for --help or an unknown option, so the code
    // below sees only options declared above.
    parser.process(app);
    const QStringList args = parser.positionalArguments();

    zq::TraitList traits;
    // values() returns every --trait given, while value() would return just the last.
    for (const QString &pair : parser.values(traitOption)) {
        // Splits at the first '=', so "a=b=c" gives key "a" and value "b=c". A pair with no '=' or
        // with an empty key adds nothing.
        const qsizetype eq = pair.indexOf(u'=');
        if (eq > 0)
            traits.emplace_back(pair.left(eq), pair.mid(eq + 1));
    }
    if (parser.isSet(rowOption)) {
        if (args.isEmpty()) {
            std::fprintf(stderr, "Give the PNG file to write.\n");
            return 2;
        }
        std::vector<zq::sheets::Cell> cells;
        // Skipping empty parts lets stray commas pass: "fox,,owl" gives two identifiers.
        const QStringList ids = parser.value(rowOption).split(u',', Qt::SkipEmptyParts);
        for (const QString &id : ids) {
            // Style, traits, gesture and time are the same in every cell; only the identifier
            // changes, so the row compares characters in one pose.
            zq::sheets::Cell cell{zq::CharacterLook(id, zq::paintStyleOf(parser.value(styleOption).toInt()), traits), parser.value(gestureOption),
                                  parser.value(timeOption).toDouble(), id};
            cell.reduced = parser.isSet(reducedOption);
            cell.sleeping = parser.isSet(sleepingOption);
            cell.peeking = parser.isSet(peekingOption);
            cells.push_back(cell);
        }
        // This branch clamps the size where --look refuses a bad one. Text that is no number reads
        // as 0 and becomes 40.
        const int width = std::clamp(parser.value(sizeOption).toInt(), 40, 2000);
        // Columns are limited to what fits in 1800 pixels: at width 512 that is 3, so five cells
        // wrap onto a second line. At width 2000 the division gives 0, which max raises to 1.
        const QImage image = zq::sheets::sheet(QStringLiteral("%1 at %2 s").arg(parser.value(gestureOption), parser.value(timeOption)), cells,
                                               std::min<int>(int(cells.size()), std::max(1, 1800 / width)), width);
        return image.save(args.first()) ? 0 : 1;
    }

    if (parser.isSet(lookOption)) {
        if (args.isEmpty()) {
            std::fprintf(stderr, "Give the PNG file to write.\n");
            return 2;
        }
        // toInt returns 0 for bad text, and ok tells whether the text was a whole number at all.
        bool ok = false;
        const int size = parser.value(sizeOption).toInt(&ok);
        if (!ok || size <= 0 || size > 8192) {
            std::fprintf(stderr, "The size must be a whole number of pixels from 1 to 8192.\n");
            return 2;
        }
        // An empty rectangle stands for "no zoom" in the rest of this branch, so a zoom that was
        // asked for must not stay empty.
        QRectF zoom;
        if (parser.isSet(zoomOption)) {
            const QStringList parts = parser.value(zoomOption).split(u',');
            if (parts.size() == 4)
                zoom = QRectF(parts[0].toDouble(), parts[1].toDouble(), parts[2].toDouble(), parts[3].toDouble());
            // Catches a wrong number of parts, which leaves the rectangle untouched, as well as a
            // width or height that is zero, negative or not a number.
            if (zoom.isEmpty()) {
                std::fprintf(stderr, "The zoom is x,y,w,h in character-box units.\n");
                return 2;
            }
        }
        // Pixels per box unit, the box being 400 units wide. Size 800 gives 2, so zoom
        // 100,50,200,100 makes a picture of 400 by 200 pixels.
        const double scale = size / 400.0;
        QImage image = zoom.isEmpty() ? QImage(size, size, QImage::Format_ARGB32_Premultiplied)
                                      : QImage(int(zoom.width() * scale), int(zoom.height() * scale), QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined pixels, so it must be filled before anything is drawn. The
        // whole figure keeps a transparent ground, a zoomed detail gets white.
        image.fill(zoom.isEmpty() ? Qt::transparent : Qt::white);
        QPainter p(&image);
        if (!zoom.isEmpty())
            p.translate(-zoom.x() * scale, -zoom.y() * scale);
        // With a zoom the whole 400 by 460 box is drawn at scale and the image edges cut out the
        // region. The translation above has moved its corner to the origin: by -200, -100 pixels
        // in the example.
        const QSizeF area = zoom.isEmpty() ? QSizeF(size, size) : QSizeF(400 * scale, 460 * scale);
        zq::DrawOptions options;
        options.gesture = parser.value(gestureOption);
        options.time = parser.value(timeOption).toDouble();
        // Reduced motion applies only to an idle pose with no --time typed. An explicit "--time 0"
        // turns it off, though the time value is the same as the default.
        options.reduced = !parser.isSet(timeOption) && options.gesture == QLatin1String("idle");
        zq::CharacterRenderer::draw(p, area, zq::CharacterLook(parser.value(lookOption), zq::paintStyleOf(parser.value(styleOption).toInt()), traits), options);
        // Painting has to be finished before the image is saved; p itself would otherwise stay
        // active until the end of the block.
        p.end();
        if (!image.save(args.first())) {
            std::fprintf(stderr, "Could not write %s.\n", qPrintable(args.first()));
            return 1;
        }
        return 0;
    }

    // The default folder is taken from the directory the tool is started in, not from where the
    // program lies.
    const QString folder = args.isEmpty() ? QDir::current().filePath(QStringLiteral("pictures/motion")) : args.first();
    const QStringList written = zq::sheets::writeAll(folder);
    for (const QString &file : written)
        std::printf("%s\n", qPrintable(file));
    // The list of written files is also the success test: an empty one gives exit code 1.
    return written.isEmpty() ? 1 : 0;
}
