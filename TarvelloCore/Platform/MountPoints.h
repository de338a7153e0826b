#pragma once
// What the volume rule of stale results asks of the running system: whether a
// folder is where a file system is mounted.

#include <string>

namespace tarvello::MountPoints {

// True when the folder exists and another file system is mounted on it (its
// device differs from its parent's, or it is its parent, as "/" is).
bool isMountPoint(const std::string& folder);

} // namespace tarvello::MountPoints
