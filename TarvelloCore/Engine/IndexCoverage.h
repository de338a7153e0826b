#pragma once
// What the index may hold under the settings, as ranges of paths the index is looked at one
// range at a time: where rows may be at all (under a folder to search, an application folder,
// or where drives are mounted while drives are indexed; never under a left-out folder), and
// where their contents are read. The engine holds the index to it at every start and at the
// end of every walk, whatever the stored marks say, so that an edit a quit or a kill kept from
// the engine still takes effect.
//
// Rows are stored under a root's path as the settings name it (standard form, links not
// followed), so the ranges are made from those paths too. A folder to search that does not
// exist now, or a drive not mounted now, keeps its rows.

#include "Engine/ScanConfiguration.h"
#include "Settings/TarvelloSettings.h"
#include "Support/PathRanges.h"

#include <string>
#include <vector>

namespace tarvello::IndexCoverage {

struct Plan {
    pathranges::Ranges removed;   // rows here leave the index
    pathranges::Ranges namesOnly; // rows here keep no contents
    pathranges::Ranges read;      // rows here have their contents read (the rest)
    friend bool operator==(const Plan&, const Plan&) = default;
};

// The folders under which drives are mounted for this user ("/media" itself, where some
// systems mount them, holds the user's own folder there).
std::vector<std::string> driveFolders(const std::string& userName);

// The plan of the settings; `inputs.exists` and `inputs.drives` are not used.
Plan make(const TarvelloSettings& settings, const ScanConfiguration::Inputs& inputs,
          const std::vector<std::string>& driveFolders);

} // namespace tarvello::IndexCoverage
