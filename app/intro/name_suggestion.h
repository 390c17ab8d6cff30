#pragma once

#include <QString>

#include <optional>

namespace zq {

// The name prompt's suggestion and check.
class NameSuggestion {
public:
    static constexpr int kMaxName = 32; // user-perceived characters

    // The part before the first "@", runs of ".", "_" and "-" as one space, trimmed, and the first
    // user-perceived character upper-cased whole (never half of a surrogate pair).
    static QString suggest(const QString &text);
    // "Use a name of up to 32 characters." for a blank or too long name, else none.
    static std::optional<QString> problem(const QString &typed);
};

} // namespace zq
