/*
 * Turns an account text into a first guess for the name field and checks the typed name, measuring
 * it in graphemes instead of UTF-16 units.
 */
#include "app/intro/name_suggestion.h"

#include "zq_core/text.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

namespace zq {

QString NameSuggestion::suggest(const QString &text)
{
    QString name = text;
    // For example "mia__rose-k@home" is cut to "mia__rose-k", becomes "mia rose k" and is returned
    // as "Mia rose k", while "@home" gives an empty string.
    const qsizetype at = name.indexOf(u'@');
    if (at >= 0)
        name.truncate(at);
    static const QRegularExpression separators(QStringLiteral("[._-]+"));
    name.replace(separators, QStringLiteral(" "));
    name = name.trimmed();
    if (name.isEmpty())
        return {};
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    const qsizetype end = graphemes.toNextBoundary();
    const qsizetype first = end > 0 ? end : name.size();
    return name.left(first).toUpper() + name.mid(first);
}

std::optional<QString> NameSuggestion::problem(const QString &typed)
{
    const QString name = typed.trimmed();
    if (name.isEmpty() || graphemeCount(name) > kMaxName)
        return QCoreApplication::translate("NameSuggestion", "Use a name of up to 32 characters.");
    return std::nullopt;
}

} // namespace zq
