#pragma once

#include "zq_zorli/zorli_friend.h"
#include "zq_zorli/zorli_mode.h"

#include <QString>

#include <variant>

namespace zq {

// What one typed line asks for.
struct ProblemIntent {
    QString message; // a fixed assistant line; nothing is asked or sent
};
struct AskIntent {
    QString text;
};
struct DraftIntent {
    ZorliFriend friendToWrite;
};
struct DirectIntent {
    ZorliFriend friendToWrite;
    QString message;
};
struct CommandIntent {
    ZorliMode mode;
    QString text; // asked at once when not empty
};
struct HelpIntent {};

using ZorliIntent = std::variant<ProblemIntent, AskIntent, DraftIntent, DirectIntent, CommandIntent, HelpIntent>;

} // namespace zq
