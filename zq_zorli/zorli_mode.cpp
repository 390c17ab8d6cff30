/*
 * Maps each advice mode to its fixed texts: the stored name, the slash command, the label and the
 * description. The lookups are separate switches without shared state. modeFromName is the way
 * back from a name, and it searches with modeName so that both directions agree.
 */
#include "zq_zorli/zorli_mode.h"

namespace zq {

QList<ZorliMode> allZorliModes()
{
    return {ZorliMode::chat, ZorliMode::bf, ZorliMode::gf};
}

QString modeName(ZorliMode mode)
{
    switch (mode) {
    case ZorliMode::chat:
        return QStringLiteral("chat");
    case ZorliMode::bf:
        return QStringLiteral("bf");
    case ZorliMode::gf:
        return QStringLiteral("gf");
    }
    // The switch has no default, so compilers can warn about an unhandled enumerator. Only a value
    // outside the enum gets here.
    return {};
}

QString modeCommand(ZorliMode mode)
{
    switch (mode) {
    case ZorliMode::chat:
        return QStringLiteral("/chat");
    case ZorliMode::bf:
        return QStringLiteral("/bf-advice");
    case ZorliMode::gf:
        return QStringLiteral("/gf-advice");
    }
    return {};
}

QString modeLabel(ZorliMode mode)
{
    switch (mode) {
    case ZorliMode::chat:
        return QStringLiteral("Chat");
    case ZorliMode::bf:
        return QStringLiteral("bf-advice");
    case ZorliMode::gf:
        return QStringLiteral("gf-advice");
    }
    return {};
}

QString modeDescription(ZorliMode mode)
{
    switch (mode) {
    case ZorliMode::chat:
        return QStringLiteral("Friendly chat and feelings advice");
    case ZorliMode::bf:
        return QStringLiteral("You're a boyfriend: what a girlfriend usually appreciates");
    case ZorliMode::gf:
        return QStringLiteral("You're a girlfriend: what a boyfriend usually appreciates");
    }
    return {};
}

std::optional<ZorliMode> modeFromName(const QString &name)
{
    // The comparison is exact, so "GF" finds nothing. A mode absent from allZorliModes could not
    // be read back from its name.
    for (ZorliMode mode : allZorliModes()) {
        if (modeName(mode) == name)
            return mode;
    }
    return std::nullopt;
}

} // namespace zq
