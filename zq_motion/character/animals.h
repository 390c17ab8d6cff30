#pragma once

#include <QString>

#include <array>
#include <span>
#include <string_view>

namespace zq {

// One row of the species table: the colours (six hexadecimal digits), kinds and features from
// which the one table-animal painter draws an animal. An empty text is an absent optional field.
struct Species {
    std::string_view label;
    std::string_view fur;
    std::string_view belly;
    std::string_view ears;
    std::string_view innerEar;
    std::string_view muzzle;
    std::string_view nose;
    std::string_view tail;
    std::string_view pattern;
    std::string_view patternColor;
    std::string_view eyeColor;
    std::string_view pawColor; // optional
    std::string_view neck;     // optional
    std::string_view held;     // optional
    std::string_view hat;      // optional
    std::array<std::string_view, 2> features;

    constexpr bool has(std::string_view feature) const
    {
        return !feature.empty() && (features[0] == feature || features[1] == feature);
    }
};

struct SpeciesEntry {
    std::string_view key;
    Species species;
};

// The 26 table animals in table order.
std::span<const SpeciesEntry> speciesTable();
// The row of an identifier, or null when it is not a key of the table.
const Species *findSpecies(const QString &id);
QString speciesLabel(const Species &species);

} // namespace zq
