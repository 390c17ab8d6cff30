#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace zq {

// The advice mode; its name is the key in the rules' "modes", the stored preference and the wire value.
enum class ZorliMode { chat, bf, gf };

QList<ZorliMode> allZorliModes();
QString modeName(ZorliMode mode);
// The slash command that selects the mode.
QString modeCommand(ZorliMode mode);
QString modeLabel(ZorliMode mode);
QString modeDescription(ZorliMode mode);
std::optional<ZorliMode> modeFromName(const QString &name);

// One turn of a conversation as sent to a model: "user" or "assistant".
struct ZorliTurn {
    QString role;
    QString text;
    bool operator==(const ZorliTurn &) const = default;
};

} // namespace zq
