#pragma once
// What the volume rule of stale results asks of the running system: whether a
// folder is where a file system is mounted, and the name under which the desktop
// mounts the user's drives.

#include <string>

namespace tarvello::MountPoints {

// True when the folder exists and another file system is mounted on it (its
// device differs from its parent's, or it is its parent, as "/" is).
bool isMountPoint(const std::string& folder);

// The user running the program, as the desktop names the folder of the user's
// drives ("/media/ann"): the account's name, else $USER; empty when unknown.
std::string userName();

} // namespace tarvello::MountPoints
