#pragma once
// Turns the settings record into what a scan covers: the chosen folders that exist and
// the eligible drives, with nested folders folded into the folder that holds them, the
// exclusions in their standard form, and which roots are read for content.

#include "Indexing/ScanConfig.h"
#include "Settings/TarvelloSettings.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace tarvello {

class ApplicationFolders;

namespace ScanConfiguration {

// What the configuration reads from the system.
struct Inputs {
    std::string home;                                   // "~"
    std::function<bool(const std::string&)> exists;     // something is at the path
    std::vector<std::string> drives;                    // eligible drives, as listed; only used when
                                                        // the settings index external drives
    const ApplicationFolders* applicationFolders = nullptr; // the portable application-folder names
};

// The standard form of a folder the user typed or chose: "~" expanded, "." and ".."
// removed, no trailing "/".
std::string standardFolder(const std::string& path, const std::string& home);

// The folders that hold applications, standardised: the folders behind the three
// portable names. They are never folded into another root and only applications are
// indexed in them.
std::set<std::string> applicationFolders(const Inputs& inputs);

// A settings root in its standard form, or the folders it stands for when it is a
// portable application-folder name.
std::vector<std::string> resolvedRoot(const std::string& root, const Inputs& inputs);

// The configuration of the settings.
ScanConfig make(const TarvelloSettings& settings, const Inputs& inputs);

// The chosen folders, in standard form and settings order, that the configuration made
// of the settings does not cover: not there now (missing, on a drive not mounted, behind
// a folder this user may not enter) and inside no root that holds other folders. They
// are watched for, so that one is taken in as it appears.
std::vector<std::string> awaitedRoots(const TarvelloSettings& settings, const Inputs& inputs,
                                      const ScanConfig& config);

} // namespace ScanConfiguration
} // namespace tarvello
