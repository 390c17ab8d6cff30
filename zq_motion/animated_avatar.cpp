#include "zq_motion/animated_avatar.h"

namespace zq {

QString AnimatedAvatarSymbols::styleOf(const QString &symbol)
{
    // The whole symbol must occur in a list, not just one of its characters.
    static const QString bursts = QString::fromUtf8("\U0001F389\U0001F38A\u2728\u2B50\U0001F31F\U0001F44F\u270B");
    static const QString falls = QString::fromUtf8("\U0001F4A7\u2601\uFE0F\U0001F343\U0001F319\U0001F305");
    if (bursts.contains(symbol))
        return QStringLiteral("burst");
    if (falls.contains(symbol))
        return QStringLiteral("fall");
    return QStringLiteral("rise");
}

} // namespace zq
