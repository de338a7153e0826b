// The forms a path takes under the folders to search: as the user chose each one, and as
// the disk names it with every link resolved.

#include "Indexing/Scanner.h"

#include "Index/AlternateNames.h"
#include "Indexing/ScanRules.h"
#include "Indexing/ScannerSystem.h"
#include "Support/FileIO.h"
#include "Support/Paths.h"
#include "Support/SystemFolders.h"

#include <algorithm>

namespace tarvello::Scanner {

RootMapping rootMapping(const std::vector<std::string>& roots) {
    RootMapping mapping;
    for (const auto& root : roots) {
        std::string chosen = paths::standardize(root);
        auto real = fileio::realPath(chosen);
        if (real && !systemFolders::holding(*real)) mapping.emplace_back(std::move(chosen), std::move(*real));
    }
    return mapping;
}

namespace {

// The event path in the form of one pair, or nothing when the pair's real path does not hold it.
std::optional<std::string> formUnder(const std::string& eventPath, const std::string& chosen,
                                     const std::string& real) {
    if (real == "/") {
        // Every absolute path lies under "/".
        if (eventPath.empty() || eventPath[0] != '/') return std::nullopt;
        return eventPath == "/" ? chosen : chosen + eventPath;
    }
    if (!ScanRules::isSameOrBelow(eventPath, real)) return std::nullopt;
    return chosen + eventPath.substr(real.size());
}

} // namespace

std::string indexPath(const std::string& eventPath, const RootMapping& mapping) {
    for (const auto& [chosen, real] : mapping)
        if (std::optional<std::string> form = formUnder(eventPath, chosen, real)) return *form;
    return eventPath;
}

std::vector<std::string> indexPaths(const std::string& eventPath, const RootMapping& mapping) {
    std::vector<std::string> forms;
    for (const auto& [chosen, real] : mapping) {
        std::optional<std::string> form = formUnder(eventPath, chosen, real);
        if (form && std::find(forms.begin(), forms.end(), *form) == forms.end())
            forms.push_back(std::move(*form));
    }
    if (forms.empty()) forms.push_back(eventPath);
    return forms;
}

std::string indexPath(const std::string& eventPath, const std::vector<std::string>& roots) {
    return indexPath(eventPath, rootMapping(roots));
}

std::vector<std::string> alternateNames(const FileRecord& record, const AppDisplayNames* displayNames) {
    return alternateNames::forRecord(record, displayNames ? *displayNames : detail::systemDisplayNames());
}

} // namespace tarvello::Scanner
