/*
 * Holds the fixed facts about each place a request can go: its stored name, its label, the model
 * to start with and where to get a key. kindFromName inverts kindName by trying each kind. The
 * hosted kind needs neither model nor key, so its default model and help are empty strings.
 */
#include "zq_zorli/zorli_provider_kind.h"

namespace zq {

// Leaves out hosted, which signs in with a token and not with a key of the user's own.
QList<ZorliProviderKind> ownKeyKinds()
{
    return {ZorliProviderKind::openai, ZorliProviderKind::anthropic, ZorliProviderKind::gemini};
}

QString kindName(ZorliProviderKind kind)
{
    switch (kind) {
    case ZorliProviderKind::hosted:
        return QStringLiteral("hosted");
    case ZorliProviderKind::openai:
        return QStringLiteral("openai");
    case ZorliProviderKind::anthropic:
        return QStringLiteral("anthropic");
    case ZorliProviderKind::gemini:
        return QStringLiteral("gemini");
    }
    return {};
}

std::optional<ZorliProviderKind> kindFromName(const QString &name)
{
    // Lists the kinds here because ownKeyKinds lacks hosted, whose stored name must read back too.
    // The match is exact, including case.
    for (ZorliProviderKind kind : {ZorliProviderKind::hosted, ZorliProviderKind::openai, ZorliProviderKind::anthropic,
                                   ZorliProviderKind::gemini}) {
        if (kindName(kind) == name)
            return kind;
    }
    return std::nullopt;
}

QString kindLabel(ZorliProviderKind kind)
{
    switch (kind) {
    case ZorliProviderKind::hosted:
        return QStringLiteral("Zorli (free)");
    case ZorliProviderKind::openai:
        return QStringLiteral("ChatGPT");
    case ZorliProviderKind::anthropic:
        return QStringLiteral("Claude");
    case ZorliProviderKind::gemini:
        return QStringLiteral("Gemini");
    }
    return {};
}

QString kindDefaultModel(ZorliProviderKind kind)
{
    switch (kind) {
    // The hosted request body carries no model, so there is no default to offer.
    case ZorliProviderKind::hosted:
        return {};
    case ZorliProviderKind::openai:
        return QStringLiteral("gpt-4o-mini");
    case ZorliProviderKind::anthropic:
        return QStringLiteral("claude-haiku-5-5");
    case ZorliProviderKind::gemini:
        return QStringLiteral("gemini-2.5-flash-lite");
    }
    return {};
}

QString kindHelp(ZorliProviderKind kind)
{
    switch (kind) {
    case ZorliProviderKind::hosted:
        return {};
    case ZorliProviderKind::openai:
        return QStringLiteral("Create an API key at platform.openai.com → API keys.");
    case ZorliProviderKind::anthropic:
        return QStringLiteral("Create an API key at console.anthropic.com → API keys.");
    case ZorliProviderKind::gemini:
        return QStringLiteral("Create an API key at aistudio.google.com → Get API key.");
    }
    return {};
}

} // namespace zq
