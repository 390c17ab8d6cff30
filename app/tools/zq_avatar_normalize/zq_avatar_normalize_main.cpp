// zq_avatar_normalize <picture> <out.png> [--spec <file>]: writes the tidied PNG and exits 0, or
// prints the problem's sentence and exits 1. The rules file defaults to the shipped one.

#include "zq_core/assets.h"
#include "zq_core/avatar_normalizer.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include <cstdio>

namespace {

// Hands back 1 so that `main` can print the problem and choose the exit status in a single `return
// fail(...)`.
int fail(const QString &message)
{
    std::fprintf(stderr, "%s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString specPath = zq::findAsset(QStringLiteral("shared/avatar-spec.json"));
    // The option may stand anywhere. Taking out both it and its value leaves the two positions
    // alone: `a.png --spec r.json b.png` becomes `a.png b.png`, which the count check below then
    // accepts.
    const qsizetype specAt = args.indexOf(QStringLiteral("--spec"));
    if (specAt >= 0) {
        if (specAt + 1 >= args.size())
            return fail(QStringLiteral("usage: zq_avatar_normalize <picture> <out.png> [--spec <file>]"));
        specPath = args.at(specAt + 1);
        args.remove(specAt, 2);
    }
    if (args.size() != 2)
        return fail(QStringLiteral("usage: zq_avatar_normalize <picture> <out.png> [--spec <file>]"));

    QFile specFile(specPath);
    if (!specFile.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("Could not read the rules file %1: %2").arg(specPath, specFile.errorString()));
    // Declared outside the `try` because the parsed rules are needed after it; past the catch it
    // holds a value.
    std::optional<zq::AvatarSpec> spec;
    try {
        spec = zq::AvatarSpec::fromJson(QString::fromUtf8(specFile.readAll()));
    } catch (const zq::AvatarSpecError &broken) {
        return fail(QString::fromStdString(broken.what()));
    }

    const QString input = args.at(0);
    // Checked before reading, so an oversized picture is never loaded. A missing file has size 0
    // here, passes, and is refused by `open` below.
    if (QFileInfo(input).size() > zq::AvatarNormalizer::maxFileBytes)
        return fail(zq::AvatarResult::messageOf(zq::AvatarProblem::tooBigFile));
    QFile picture(input);
    if (!picture.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("We could not open that file. Please choose another picture."));
    const zq::AvatarResult result = zq::AvatarNormalizer(*spec).normalize(picture.readAll());
    if (!result.main())
        return fail(result.message());

    // QSaveFile writes to a temporary file and replaces the target on `commit`, so a short write
    // or failed commit leaves an existing output as it was.
    QSaveFile out(args.at(1));
    if (!out.open(QIODevice::WriteOnly) || out.write(*result.main()) != result.main()->size() || !out.commit())
        return fail(QStringLiteral("Could not write %1: %2").arg(args.at(1), out.errorString()));
    return 0;
}
