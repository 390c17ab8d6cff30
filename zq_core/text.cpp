/*
 * Measures and shortens text, either by grapheme clusters or by UTF-16 units; a limit of zero or
 * less gives an empty string.
 */
#include "zq_core/text.h"

#include <QTextBoundaryFinder>

namespace zq {

int graphemeCount(const QString &text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

QString graphemeCut(const QString &text, int max)
{
    if (max <= 0)
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    qsizetype end = 0;
    while (count < max) {
        const qsizetype next = finder.toNextBoundary();
        // -1 means the text ran out before max clusters were counted, so it fits whole.
        if (next == -1)
            return text;
        end = next;
        ++count;
    }
    return text.left(end);
}

QString utf16Cut(const QString &text, int maxUnits)
{
    if (maxUnits <= 0)
        return {};
    if (text.size() <= maxUnits)
        return text;
    qsizetype end = maxUnits;
    // For a one-unit letter and a surrogate pair cut to 2 units, end drops from 2 to 1. Reading
    // at(end) is in range because the text is longer than maxUnits here.
    if (text.at(end - 1).isHighSurrogate() && text.at(end).isLowSurrogate())
        --end;
    return text.left(end);
}

} // namespace zq
