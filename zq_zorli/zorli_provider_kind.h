#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace zq {

// Where assistant requests go: the free hosted endpoint, or an outside provider with the user's key.
enum class ZorliProviderKind { hosted, openai, anthropic, gemini };

QList<ZorliProviderKind> ownKeyKinds();
// The stored name: "hosted", "openai", "anthropic", "gemini".
QString kindName(ZorliProviderKind kind);
std::optional<ZorliProviderKind> kindFromName(const QString &name);
QString kindLabel(ZorliProviderKind kind);
QString kindDefaultModel(ZorliProviderKind kind);
QString kindHelp(ZorliProviderKind kind);

} // namespace zq
