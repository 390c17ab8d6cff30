// Checks the #include lines of every source in the repository against the layers' rules and names
// each line that breaks one. Usage: include_rules <repository root> <widget header list>
#include "include_rules.h"

#include <iostream>

int main(int argc, char **argv)
{
    namespace fs = std::filesystem;
    using namespace zq::include_rules;
    if (argc != 3) {
        std::cerr << "usage: include_rules <repository root> <widget header list>\n";
        return 2;
    }
    const fs::path root = fs::absolute(argv[1]);
    Rules rules;
    rules.widgetHeaders = readHeaderList(argv[2]);
    if (rules.widgetHeaders.empty()) {
        std::cerr << "include_rules: no widget headers listed in " << argv[2] << "\n";
        return 2;
    }
    for (const auto &entry : fs::directory_iterator(root)) {
        if (entry.is_directory())
            rules.topFolders.insert(entry.path().filename().string());
    }
    const std::vector<Violation> violations = check(rules, root);
    for (const Violation &v : violations)
        std::cout << v.file << ':' << v.line << ": " << v.rule << ": #include " << v.include << '\n';
    if (!violations.empty()) {
        std::cout << violations.size() << " include line(s) break the layers' rules\n";
        return 1;
    }
    std::cout << "every include line keeps to the layers' rules\n";
    return 0;
}
