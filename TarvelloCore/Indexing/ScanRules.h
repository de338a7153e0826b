#pragma once
// The rules that decide whether a path belongs in the index: the judgement of
// each entry a walk finds, the project test, the local-data test and the
// exclusion test for single paths.

#include "Indexing/BulkWalker.h"
#include "Indexing/ScanConfig.h"

#include <set>
#include <string>
#include <string_view>

namespace tarvello::ScanRules {

enum class Verdict {
    skip,        // not indexed, not walked into
    walkThrough, // walked into without being indexed (folders of an application-only root)
    index,       // belongs to the index (a folder is also walked into)
};

// Judges one entry of a walk, first rule first: links that are no application,
// hidden items, the application-only root with its depth rule, build output
// inside a project, excluded names, excluded paths. `appOnlyRoot` tells whether
// the walked root is an application-only root.
Verdict judge(const BulkWalker::Entry& entry, const ScanConfig& config, bool appOnlyRoot);

// An application: a shown ".desktop" entry (a link to one counts) inside an
// application folder of the configuration. Anywhere else a ".desktop" file is an
// ordinary file, never run. Reads the file only for a ".desktop" name in an
// application folder.
bool isApplication(const std::string& path, const ScanConfig& config);

// The decision a walk visitor returns for a verdict.
BulkWalker::Decision decision(Verdict verdict);

// Names that make a folder a software project (compared exactly); in addition
// any name ending with ".xcodeproj" or ".xcworkspace".
const std::set<std::string>& projectMarkers();
bool isProjectMarker(std::string_view name);

// The folder directly holds a project marker; false when it cannot be listed.
bool insideProject(const std::string& folder);

// The file's data is present locally. Linux has no placeholder files of a cloud
// drive, so every path counts as on disk.
bool isOnDisk(const std::string& path);

// The path is excluded whatever happens on disk: a component is an excluded
// name, the path is or lies under an excluded path, or (hidden items not
// wanted) a component longer than one character starts with ".". The whole path
// is judged, a root's own components included, except under an application-only
// root: application folders lie inside "~/.local", so only what lies below them is
// judged there.
bool neverIndexed(const std::string& path, const ScanConfig& config);

// `path` equals `folder` or starts with `folder` followed by "/".
bool isSameOrBelow(std::string_view path, std::string_view folder);

} // namespace tarvello::ScanRules
