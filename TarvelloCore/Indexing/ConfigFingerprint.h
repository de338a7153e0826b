#pragma once
// The configuration fingerprint that tells the catch-up ledger whether a stored
// event position still belongs to what is indexed: the roots with their volumes,
// the content version, the content switch, the excluded paths, and which roots are
// read for content and which only for names.
//
// The split of content and names-only roots is part of it because changing it
// changes what the index must hold for files that did not change on disk: text to
// be read for a folder that became a content root, text to be dropped for one that
// no longer is. `changedContentFolders` names those folders, so that their rows can
// be written afresh by the full walk the changed fingerprint asks for.

#include "Indexing/ScanConfig.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvello::ConfigFingerprint {

struct ContentSplit {
    std::vector<std::string> namesOnlyRoots; // sorted
    std::vector<std::string> contentRoots;   // sorted
    friend bool operator==(const ContentSplit&, const ContentSplit&) = default;
};

// `volumes` is the watcher's volume part (FileWatcher::fingerprint); then "|v" and
// the content version, "|" and "true" or "false", "|" and the excluded paths as
// the settings hold them joined by ",", and last "|split:" with the split.
std::string make(const std::string& volumes, int contentVersion, bool indexContents,
                 const std::vector<std::string>& excludedPaths, const ScanConfig& config);

// The split of a configuration, sorted, so that the order of the roots in the
// settings does not count.
ContentSplit splitOf(const ScanConfig& config);
// The split text of a fingerprint ("n=…;c=…", each path escaped).
std::string encode(const ContentSplit& split);
// The split a fingerprint was made with, or nothing when it carries none.
std::optional<ContentSplit> decode(std::string_view fingerprint);

// The outermost folders under which files are read for content under one split
// and not under the other, sorted; empty when the two agree everywhere.
std::vector<std::string> changedContentFolders(const ContentSplit& before, const ContentSplit& now);

} // namespace tarvello::ConfigFingerprint
