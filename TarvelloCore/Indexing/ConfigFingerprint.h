#pragma once
// The configuration fingerprint that tells the catch-up ledger whether a stored
// event position still belongs to what is indexed: the roots with their volumes,
// the content version, the content switch, the excluded paths, and which roots are
// read for content and which only for names.
//
// The split of content and names-only roots is part of it because changing it
// changes what the index must hold for files that did not change on disk: text to
// be read for a folder that became a content root, text to be dropped for one that
// no longer is. The walk the changed fingerprint asks for ends with the engine holding
// every row to what is read now.

#include "Indexing/ScanConfig.h"

#include <string>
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

} // namespace tarvello::ConfigFingerprint
