// Renders sparks at a row of show times into one PNG each, for looking at: never installed.
//   zq_scenes_sheet [--times 0,1.7,3.2] [--size 480x300] [--columns 4] [--partner] [--reduce]
//                   [--note TEXT] [--out FILE] SPARK...
#include "zq_scenes/sheet.h"
#include "zq_scenes/show_frame.h"

#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>

#include <cstdio>

using namespace zq;

// Returns 0 once every sheet is written, 2 for arguments it cannot use and 1 when a sheet cannot
// be written. The first failure ends the run: sheets already written stay, and the sparks after it
// are not drawn.
int main(int argc, char **argv)
{
    // Has to come before the application object, which picks its platform plugin as it is built. A
    // platform the caller has set is kept; otherwise no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Contact sheets of spark shows"));
    parser.addHelpOption();
    QCommandLineOption timesOption(QStringLiteral("times"), QStringLiteral("Show times, comma-separated."), QStringLiteral("list"));
    QCommandLineOption sizeOption(QStringLiteral("size"), QStringLiteral("Cell size WxH."), QStringLiteral("size"), QStringLiteral("480x300"));
    QCommandLineOption columnsOption(QStringLiteral("columns"), QStringLiteral("Cells a row."), QStringLiteral("n"), QStringLiteral("4"));
    QCommandLineOption partnerOption(QStringLiteral("partner"), QStringLiteral("The partner tone."));
    QCommandLineOption reduceOption(QStringLiteral("reduce"), QStringLiteral("Reduced motion."));
    QCommandLineOption noteOption(QStringLiteral("note"), QStringLiteral("The moment's text."), QStringLiteral("text"));
    QCommandLineOption outOption(QStringLiteral("out"), QStringLiteral("Output file (one spark only)."), QStringLiteral("file"));
    parser.addOptions({timesOption, sizeOption, columnsOption, partnerOption, reduceOption, noteOption, outOption});
    parser.addPositionalArgument(QStringLiteral("spark"), QStringLiteral("Spark ids."), QStringLiteral("SPARK..."));
    parser.process(app);

    const QStringList ids = parser.positionalArguments();
    if (ids.isEmpty()) {
        std::fprintf(stderr, "Name at least one spark, for example: lanterns\n");
        return 2;
    }
    SheetOptions options;
    const QStringList size = parser.value(sizeOption).split(QLatin1Char('x'));
    // These stay false unless the value splits into exactly two parts, so "480" or "1x2x3" ends in
    // the same message as a size that is no number.
    bool okW = false, okH = false;
    if (size.size() == 2)
        options.frame = QSize(size[0].toInt(&okW), size[1].toInt(&okH));
    if (!okW || !okH || options.frame.width() < 16 || options.frame.height() < 16 || options.frame.width() > 4000
        || options.frame.height() > 4000) {
        std::fprintf(stderr, "--size wants WxH between 16 and 4000, for example 480x300\n");
        return 2;
    }
    // Text that is no number reads as 0, so it gives one column, as a zero or negative count does.
    options.columns = std::max(1, parser.value(columnsOption).toInt());
    options.partner = parser.isSet(partnerOption);
    options.reduceMotion = parser.isSet(reduceOption);
    options.note = parser.value(noteOption);

    QDir folder(QStringLiteral(ZQ_BUILD_DIR "/pictures/scenes"));
    folder.mkpath(QStringLiteral("."));
    for (const QString &id : ids) {
        QList<double> times;
        // The list is read again for each spark, before its sheet is drawn, so a bad time stops
        // the run at the first spark with nothing written. Empty parts are skipped: "0,1.7," is
        // two times.
        if (parser.isSet(timesOption)) {
            for (const QString &part : parser.value(timesOption).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                bool ok = false;
                const double t = part.toDouble(&ok);
                if (!ok) {
                    std::fprintf(stderr, "Not a time: %s\n", qPrintable(part));
                    return 2;
                }
                times.append(t);
            }
        } else {
            // Eight moments with seven equal gaps, the first and last frames included: a show of
            // 6.3 seconds is drawn at 0, 0.9, 1.8 and so on up to 6.3.
            const double seconds = ShowFrame::showSeconds(id, options.reduceMotion);
            for (int i = 0; i < 8; ++i)
                times.append(seconds * i / 7);
        }
        // Keeps the variants of one spark from overwriting each other: with both options set,
        // lanterns goes to lanterns-partner-reduced.png.
        QString suffix = options.partner ? QStringLiteral("-partner") : QString();
        if (options.reduceMotion)
            suffix += QStringLiteral("-reduced");
        // With several sparks a single output name would be overwritten by each in turn, so it is
        // ignored and each sheet gets its own name in the folder.
        const QString out = parser.isSet(outOption) && ids.size() == 1 ? parser.value(outOption)
                                                                        : folder.filePath(id + suffix + QStringLiteral(".png"));
        if (!writeContactSheet(out, id, times, options)) {
            std::fprintf(stderr, "Could not write %s\n", qPrintable(out));
            return 1;
        }
        // The written paths go to standard output and the messages to standard error, so a script
        // can read the paths alone.
        std::printf("%s\n", qPrintable(out));
    }
    return 0;
}
