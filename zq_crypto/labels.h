#pragma once

#include <string_view>

// The constants that keep one cryptographic use apart from another. Devices that read each other's
// envelopes, backups, links and safety codes must agree on them: never change a value.
namespace zq::labels {

inline constexpr std::string_view contextTag = "ZQ1";
inline constexpr std::string_view wrap = "zq-wrap-v01";
inline constexpr std::string_view safety = "zq-safety-v1";
inline constexpr std::string_view backup = "zq-backup-v1";
inline constexpr std::string_view link = "zq-link-v01";

constexpr bool isAscii(std::string_view text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
            return false;
    return true;
}

static_assert(contextTag.size() == 3 && isAscii(contextTag));
static_assert(wrap.size() == 11 && isAscii(wrap));
static_assert(safety.size() == 12 && isAscii(safety));
static_assert(backup.size() == 12 && isAscii(backup));
static_assert(link.size() == 11 && isAscii(link));

} // namespace zq::labels
