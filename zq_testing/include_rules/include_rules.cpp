/*
 * Walks a source tree, pulls the include lines out of each file and reports those that break the
 * layering between folders. check gathers the files and passes each include to brokenRule, which
 * resolves it to a path from the root, compares the folders at both ends and returns the text of
 * the first rule broken, or nothing. Scene files get a stricter list in brokenSceneRule. The rules
 * compare path text with forward slashes, so paths must be relative to the root and in that form.
 */
#include "include_rules.h"

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

namespace zq::include_rules {

namespace fs = std::filesystem;

namespace {

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Splits at slashes and drops empty parts, so "a//b/" gives a and b, and an empty path gives an
// empty list.
std::vector<std::string> componentsOf(std::string_view path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        // With no slash left, find returns npos, which min turns into the path's size; start then
        // passes the end and the loop stops.
        const size_t end = std::min(path.find('/', start), path.size());
        if (end > start)
            parts.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// `include` as a path from the repository root: quoted includes that do not start at a top-level
// folder are relative to the including file.
std::string resolved(const Rules &rules, std::string_view file, const Include &include)
{
    const std::vector<std::string> parts = componentsOf(include.name);
    if (!include.quoted || parts.empty() || rules.topFolders.contains(parts.front()))
        return fs::path(include.name).lexically_normal().generic_string();
    // From zq_scenes/scenes/gift.cpp, "gift_parts.h" becomes zq_scenes/scenes/gift_parts.h and
    // "../kit/a.h" becomes zq_scenes/kit/a.h. Normalising removes the dots, without which the
    // folder comparisons would miss.
    return (fs::path(file).parent_path() / include.name).lexically_normal().generic_string();
}

bool isWidgetHeader(const Rules &rules, std::string_view name)
{
    if (name == "QtWidgets" || startsWith(name, "QtWidgets/"))
        return true;
    // Only a bare name is looked up in the list, so a project header in a folder does not match by
    // its file name alone.
    return name.find('/') == std::string_view::npos && rules.widgetHeaders.contains(name);
}

bool isX11Header(std::string_view name)
{
    return startsWith(name, "xcb/") || startsWith(name, "X11/") || name.find("Xlib") != std::string_view::npos;
}

bool isDBusHeader(std::string_view name)
{
    return name == "QtDBus" || startsWith(name, "QtDBus/") || startsWith(name, "QDBus") || startsWith(name, "qdbus") ||
           startsWith(name, "QCoroDBus");
}

bool isMediaHeader(std::string_view name)
{
    return startsWith(name, "gst/") || startsWith(name, "glib");
}

// The platform layers: the window, tray and desktop services, the host, and the Couch's media (the
// call's GStreamer stack and the player). D-Bus belongs to the first two, GStreamer to the last.
bool mayUsePlatform(std::string_view top)
{
    return top == "platform" || top == "host" || top == "zq_media";
}

// Where widgets belong: the screens, the host, the UI parts of modules, and tests and tools.
bool mayUseWidgets(std::string_view file)
{
    for (std::string_view prefix : {"app/ui/", "app/views/", "host/", "zq_scenes/ui/", "platform/ui/", "zq_testing/", "bench/"}) {
        if (startsWith(file, prefix))
            return true;
    }
    const std::vector<std::string> parts = componentsOf(file);
    // The last part is the file's own name and does not count as a folder. The check for an empty
    // list keeps the iterator from stepping back before the beginning.
    return std::any_of(parts.begin(), parts.end() - (parts.empty() ? 0 : 1),
                       [](const std::string &part) { return part == "views" || part == "tests" || part == "tools"; });
}

bool endsWith(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// A scene's own file name without its extension and "_parts": zq_scenes/scenes/gift_parts.cpp is gift's.
std::string sceneOf(const std::vector<std::string> &parts)
{
    std::string name = parts.back().substr(0, parts.back().rfind('.'));
    if (endsWith(name, "_parts"))
        name.resize(name.size() - 6);
    return name;
}

bool isScene(const std::vector<std::string> &parts)
{
    // Exactly three parts, so a file in a subfolder of scenes/ is not treated as a scene.
    return parts.size() == 3 && parts[0] == "zq_scenes" && parts[1] == "scenes";
}

// Scene files that still write a few rows of pixels themselves with the raster's pixel helpers.
bool mayUseRasterLanes(std::string_view file)
{
    return file == "zq_scenes/scenes/rain.cpp" || file == "zq_scenes/scenes/window.cpp";
}

// ALLOWANCE, to be emptied: the drawing special cases that have not moved into zq_raster yet. A scene
// may include these headers by name until they move behind raster.h; strike each as it goes.
bool isSpecialCaseStillInScenes(std::string_view header)
{
    static const std::set<std::string, std::less<>> headers = {
        "zq_scenes/cinema/fading_light.h", "zq_scenes/cinema_a/faint.h",
        "zq_scenes/cinema_a/faint_outside.h", "zq_scenes/cinema_a/lit_backdrop.h",
        "zq_scenes/cinema_a/sparse_blur.h", "zq_scenes/cinema_b/glow_above.h",
        "zq_scenes/cinema_b/rainbow_glow.h", "zq_scenes/cinema_b/rayed_backdrop.h",
        "zq_scenes/cinema_b/soft_group.h", "zq_scenes/cinema_c/fading_tint.h",
        "zq_scenes/cinema_d/laid_glow.h", "zq_scenes/cinema_d/puzzle_sky.h",
    };
    return headers.contains(header);
}

std::string joined(const std::vector<std::string> &parts)
{
    std::string path;
    for (const std::string &part : parts)
        path += (path.empty() ? "" : "/") + part;
    return path;
}

bool isKit(const std::vector<std::string> &parts)
{
    return parts.size() == 3 && parts[0] == "zq_scenes" && parts[1] == "kit";
}

// What a scene may include of the repository: the kit, the raster's public header, the scene
// table, the painting kit and the core, and its own parts.
std::optional<std::string> brokenSceneRule(std::string_view file, const std::vector<std::string> &from,
                                           const std::vector<std::string> &to)
{
    // A path of one part has no top folder. Such an include passes the tests below and is allowed
    // at the end.
    const std::string toTop = to.size() > 1 ? to.front() : std::string();
    if (toTop == "zq_paint" || toTop == "zq_core")
        return std::nullopt;
    if (toTop == "zq_raster") {
        if (to.size() == 2 && to[1] == "raster.h")
            return std::nullopt;
        // Only the two files named in mayUseRasterLanes get this, and only for headers directly in
        // zq_raster/lanes/.
        if (mayUseRasterLanes(file) && to.size() == 3 && to[1] == "lanes")
            return std::nullopt;
        return "a scene includes only the raster's public header (zq_raster/raster.h)";
    }
    if (toTop == "zq_scenes") {
        if (isKit(to))
            return std::nullopt;
        if (to.size() == 2 && to[1] == "cinema.h")
            return std::nullopt;
        if (isScene(to)) {
            // Compares names without extension and "_parts", so gift.cpp may include gift_parts.h,
            // while rain.cpp may not.
            if (sceneOf(to) == sceneOf(from))
                return std::nullopt;
            return "a scene never includes another scene's files";
        }
        if (isSpecialCaseStillInScenes(joined(to)))
            return std::nullopt;
        return "a scene includes only the kit (zq_scenes/kit/) and the scene table (zq_scenes/cinema.h)";
    }
    // Reached only by folders not settled above, so the zq_ prefix here catches the remaining
    // modules, zq_motion and zq_media among them.
    if (startsWith(toTop, "zq_") || toTop == "app" || toTop == "host" || toTop == "platform" || toTop == "backend")
        return "a scene includes only the kit, the raster's public header and the painting kit";
    return std::nullopt;
}

bool isSource(const fs::path &path)
{
    static const std::set<std::string, std::less<>> kinds = {".h", ".hh", ".hpp", ".c", ".cc", ".cpp", ".cxx", ".inl", ".m", ".mm"};
    return kinds.contains(path.extension().string());
}

bool isSkippedFolder(const fs::path &path)
{
    const std::string name = path.filename().string();
    // A CMakeCache.txt marks a build tree whatever its folder is called; hidden folders and names
    // beginning with "build" are skipped by name.
    return startsWith(name, ".") || startsWith(name, "build") || fs::exists(path / "CMakeCache.txt");
}

} // namespace

std::vector<Include> includesOf(std::string_view text)
{
    // Allows spaces around the hash and before the name. The first group holds the opening mark,
    // which tells quoted from angled, and the second the name.
    static const std::regex directive(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    std::vector<Include> found;
    std::istringstream lines{std::string(text)};
    std::string line;
    int number = 0;
    bool inComment = false;
    while (std::getline(lines, line)) {
        // Counted before any line is skipped, so the reported numbers match the file even after a
        // long block comment.
        ++number;
        if (inComment) {
            const size_t end = line.find("*/");
            if (end == std::string::npos)
                continue;
            inComment = false;
            // Keeps what follows the end of the comment, so a directive later on that line is
            // still seen.
            line.erase(0, end + 2);
        }
        std::smatch match;
        if (std::regex_search(line, match, directive))
            found.push_back(Include{match[2].str(), match[1].str() == "\"", number});
        // Looks at the last opening mark on the line: if it is closed on the same line, the next
        // line is read as code, otherwise as comment.
        const size_t open = line.rfind("/*");
        if (open != std::string::npos && line.find("*/", open + 2) == std::string::npos)
            inComment = true;
    }
    return found;
}

// The order of the tests decides which message is given, since the first broken rule returns. For
// zq_raster/a.cpp including "zq_scenes/cinema.h" the top folders are zq_raster and zq_scenes, and
// the first test answers.
std::optional<std::string> brokenRule(const Rules &rules, std::string_view file, const Include &include)
{
    const std::vector<std::string> from = componentsOf(file);
    const std::vector<std::string> to = componentsOf(resolved(rules, file, include));
    // Left empty for a file directly in the root, so no rule tied to a folder applies to it.
    const std::string fromTop = from.size() > 1 ? from.front() : std::string();
    const std::string toTop = to.size() > 1 ? to.front() : std::string();

    if (fromTop == "zq_raster" && (toTop == "zq_scenes" || toTop == "zq_motion"))
        return "zq_raster never includes " + toTop + "/";
    if (fromTop == "zq_motion" && toTop == "zq_raster" && !(to.size() == 2 && to[1] == "raster.h"))
        return "zq_motion includes only the raster's public header (zq_raster/raster.h)";
    if (isKit(from) && isScene(to))
        return "the kit never includes a scene's files";
    // Angled includes skip the scene list. A quoted one that passes it still goes on to the
    // general rules below, such as the one for widget headers.
    if (isScene(from) && include.quoted) {
        if (const auto broken = brokenSceneRule(file, from, to))
            return broken;
    }
    if (startsWith(fromTop, "zq_") && (toTop == "app" || toTop == "host"))
        return "a zq_* module never includes app/ or host/";
    if ((fromTop == "platform" || fromTop == "backend") && (toTop == "app" || toTop == "host"))
        return fromTop + "/ never includes app/ or host/";
    if (fromTop == "app" && toTop == "host")
        return "app/ never includes host/";
    // This and the following tests use the name as written, not the resolved path, because library
    // headers do not belong to the repository.
    if (isWidgetHeader(rules, include.name) && !mayUseWidgets(file))
        return "a widget header outside the UI (views/, app/ui/, zq_scenes/ui/, platform/ui/, host/, tests, tools)";
    if (isX11Header(include.name) && !mayUsePlatform(fromTop))
        return "a platform header outside platform/, host/ and zq_media/";
    if (isDBusHeader(include.name) && fromTop != "platform" && fromTop != "host")
        return "a D-Bus header outside platform/ and host/";
    if (isMediaHeader(include.name) && fromTop != "zq_media")
        return "a GStreamer header outside zq_media/";
    return std::nullopt;
}

std::vector<Violation> check(const Rules &rules, const fs::path &root)
{
    std::vector<Violation> violations;
    std::vector<fs::path> files;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        if (it->is_directory() && isSkippedFolder(it->path())) {
            // Keeps the iterator from entering the folder; continue alone would pass over the
            // entry but still visit its contents.
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file() && isSource(it->path()))
            files.push_back(it->path());
    }
    // Directory iteration has no specified order, so sorting makes the violations come out in the
    // same order on each run.
    std::sort(files.begin(), files.end());
    for (const fs::path &path : files) {
        std::ifstream in(path, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Relative to the root and with forward slashes on any platform, as the prefix and folder
        // tests expect.
        const std::string file = path.lexically_relative(root).generic_string();
        for (const Include &include : includesOf(text)) {
            if (const auto rule = brokenRule(rules, file, include)) {
                // Puts back the quotes or angle brackets that the parser took off, so the report
                // shows the include as it stands in the source.
                const std::string written = include.quoted ? '"' + include.name + '"' : '<' + include.name + '>';
                violations.push_back(Violation{file, include.line, written, *rule});
            }
        }
    }
    return violations;
}

// Reads one name per line and skips empty lines. A file that cannot be opened gives an empty set,
// and then only QtWidgets and names under it count as widget headers.
std::set<std::string, std::less<>> readHeaderList(const fs::path &file)
{
    std::set<std::string, std::less<>> names;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty())
            names.insert(line);
    }
    return names;
}

} // namespace zq::include_rules
