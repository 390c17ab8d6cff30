#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zq::include_rules {

// One #include line as written.
struct Include {
    std::string name; // between the brackets or quotes
    bool quoted = false;
    int line = 0;
};

struct Violation {
    std::string file; // relative to the repository root, with '/'
    int line = 0;
    std::string include;
    std::string rule;
};

// The rules of the layers, as data.
struct Rules {
    // Every header of the QtWidgets module, by the names it can be included as (QWidget, qwidget.h).
    std::set<std::string, std::less<>> widgetHeaders;
    // The repository's top-level folders: a quoted include that starts with one is rooted there.
    std::set<std::string, std::less<>> topFolders;
};

// The #include lines of a source text, skipping block comments.
std::vector<Include> includesOf(std::string_view text);

// The rule `include` in `file` breaks, if any.
std::optional<std::string> brokenRule(const Rules &rules, std::string_view file, const Include &include);

// Every broken rule in the sources under `root`, skipping build folders and hidden folders.
std::vector<Violation> check(const Rules &rules, const std::filesystem::path &root);

// The widget headers listed one a line (as the build writes them).
std::set<std::string, std::less<>> readHeaderList(const std::filesystem::path &file);

} // namespace zq::include_rules
