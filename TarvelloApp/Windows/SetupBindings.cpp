/*
 * Maps ticks to edits of a settings record and reads them back from it. A folder tick is plain
 * text membership in `roots`, and the web tick is whether `fallbackKeywords` has entries, so no
 * tick state is kept apart from the record. The writers answer whether to store, which lets a
 * caller try one on a copy and then run it again on the stored record. Nothing here looks at the
 * file system.
 */
#include "Windows/SetupBindings.h"

#include <algorithm>

namespace tarvello::SetupBindings {

std::vector<std::string> webKeywords() {
    return {"g", "claude", "gpt"};
}

bool removeAll(SharedList<std::string>& list, std::string_view entry) {
    return eraseIf(list, [&](const std::string& item) { return item == entry; }) > 0;
}

bool folderTicked(const TarvelloSettings& settings, std::string_view path) {
    return std::find(settings.roots.begin(), settings.roots.end(), path) != settings.roots.end();
}

std::vector<std::string> addedFolders(const TarvelloSettings& settings) {
    std::vector<std::string> added;
    for (const std::string& root : settings.roots) {
        const auto named = [&](std::string_view folder) { return folder == root; };
        // With roots "~/Desktop", "/srv/a", "/srv/a", only "/srv/a" comes back, once: the first
        // entry is named by a tick and the third is already in `added`.
        if (std::any_of(tickedFolders.begin(), tickedFolders.end(), named) ||
            std::any_of(applicationFolders.begin(), applicationFolders.end(), named) ||
            std::find(added.begin(), added.end(), root) != added.end())
            continue;
        added.push_back(root);
    }
    return added;
}

bool setFolder(TarvelloSettings& settings, std::string_view path, bool on) {
    if (on) {
        if (folderTicked(settings, path)) return false;
        settings.roots.emplace_back(path);
        return true;
    }
    removeAll(settings.roots, path);
    return true;
}

bool applicationsTicked(const TarvelloSettings& settings) {
    return std::all_of(applicationFolders.begin(), applicationFolders.end(),
                       [&](std::string_view folder) { return folderTicked(settings, folder); });
}

bool setApplications(TarvelloSettings& settings, bool on) {
    bool changed = false;
    for (std::string_view folder : applicationFolders) {
        if (on) {
            // setFolder stands left of ||, so it runs for each folder; with `changed` first, the
            // appends would stop after the first missing one.
            changed = setFolder(settings, folder, true) || changed;
        } else {
            removeAll(settings.roots, folder);
        }
    }
    return on ? changed : true;
}

bool webTicked(const TarvelloSettings& settings) {
    return !settings.fallbackKeywords.empty();
}

bool setWeb(TarvelloSettings& settings, bool on) {
    settings.fallbackKeywords = on ? webKeywords() : std::vector<std::string>{};
    return true;
}

std::vector<Step> everythingOnSteps() {
    return {
        [](TarvelloSettings& s) { s.indexContents = true; },
        [](TarvelloSettings& s) { s.questionSearch = true; },
        [](TarvelloSettings& s) { s.clipboard.enabled = true; },
        [](TarvelloSettings& s) { s.fallbackKeywords = webKeywords(); },
    };
}

} // namespace tarvello::SetupBindings
