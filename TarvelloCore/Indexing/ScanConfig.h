#pragma once
// What one scan covers and which names and folders it leaves out.

#include <set>
#include <string>
#include <vector>

namespace tarvello {

struct ScanConfig {
    std::vector<std::string> roots;         // folders to walk
    std::set<std::string> excludedNames;    // never indexed anywhere, files and folders alike
    std::set<std::string> buildOutputNames; // left out when their parent is a software project
    std::vector<std::string> excludedPaths; // absolute folders left out with everything under them
    bool includeHidden = false;
    std::set<std::string> appOnlyRoots;    // standardized roots in which only applications are indexed
    std::set<std::string> namesOnlyRoots;  // roots under which contents are not read
    std::vector<std::string> contentRoots; // read even inside a names-only root
    bool indexContents = true;             // false: no file's contents are read

    ScanConfig() : ScanConfig(std::vector<std::string>{}) {}
    // The roots, the two default name sets, everything else empty or false.
    explicit ScanConfig(std::vector<std::string> roots);

    static const std::set<std::string>& defaultExcludedNames();
    static const std::set<std::string>& defaultBuildOutputNames();

    // `appOnlyRoots` holds the text exactly.
    bool isAppOnly(const std::string& root) const;
    // The path lies below one of the application-only roots: the only place where a
    // ".desktop" file is an application rather than an ordinary file.
    bool isInApplicationFolder(const std::string& path) const;
    // Whether the content of a file at this path may be read.
    bool readsContent(const std::string& path) const;

    friend bool operator==(const ScanConfig&, const ScanConfig&) = default;
};

} // namespace tarvello
