/*
 * Builds short texts for the home screen from plain values, keeping no state of its own. The two
 * always-on texts share stay for their wording of the time. Results are plain text with any name
 * put in as given, so a caller that shows them where markup is understood has to escape them.
 */
#include "app/home/home_text.h"

#include "app/state/app_state.h"

#include <QRegularExpression>

namespace zq {

QString HomeText::stay(int seconds)
{
    if (seconds < 60)
        return QString::number(seconds) + QStringLiteral(" seconds");
    // Whole minutes, with the rest dropped: 60 and 90 seconds both give 1 minute, 120 gives 2
    // minutes.
    const int minutes = seconds / 60;
    return QString::number(minutes) + (minutes == 1 ? QStringLiteral(" minute") : QStringLiteral(" minutes"));
}

std::optional<QString> HomeText::friendLink(const QString &pasted)
{
    // The host is escaped so its dots match only dots. The match starts at the host, so a scheme
    // or words before it are left out of the result. A name under three characters, as in add=ab,
    // is no match.
    static const QRegularExpression link(QRegularExpression::escape(AppState::siteHost()) +
                                         QStringLiteral("/?\\S*[?&]add=@?[A-Za-z0-9_.]{3,20}"));
    const QRegularExpressionMatch match = link.match(pasted.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(0);
}

QString HomeText::moodSign(const QString &mood)
{
    if (mood == QLatin1String("happy"))
        return QStringLiteral("😊");
    if (mood == QLatin1String("sad"))
        return QStringLiteral("🥺");
    if (mood == QLatin1String("plans"))
        return QStringLiteral("🗓️");
    return {};
}

QString HomeText::alwaysOnTip(const QString &name, bool on, int popUpSeconds)
{
    if (on)
        return name + QStringLiteral(" is always on your screen. Turn off to see them only when they send something.");
    return name + QStringLiteral(" pops up for ") + stay(popUpSeconds) +
           QStringLiteral(" when they send something. Turn on to keep them on your screen.");
}

QString HomeText::alwaysOnInfo(int popUpSeconds)
{
    return QStringLiteral("On: the friend stays on your screen.\nOff: they pop up for ") + stay(popUpSeconds) +
           QStringLiteral(" when they send something (change the time in Settings → Desktop).");
}

} // namespace zq
