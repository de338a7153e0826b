#pragma once
// The desktop-file id of a running process, read from what the desktop left in its /proc
// entry: the launcher's GIO_LAUNCHED_DESKTOP_FILE in its environment (only when
// GIO_LAUNCHED_DESKTOP_FILE_PID names this very process, not a parent it was inherited
// from), or the Flatpak application id in the name of its systemd scope. Never fails:
// nothing when no id can be found.

#include <optional>
#include <string>

namespace tarvello::ProcessDesktopId {

// `procRoot` is "/proc" except in tests.
std::optional<std::string> find(long pid, const std::string& procRoot = "/proc");

// The id in a desktop file's path: its file name without ".desktop" ("…/org.gnome.Nautilus.desktop"
// → "org.gnome.Nautilus"). Nothing when the name does not end in ".desktop".
std::optional<std::string> fromDesktopFilePath(const std::string& path);

// The Flatpak application id in a line of /proc/PID/cgroup
// ("0::/user.slice/…/app-flatpak-org.keepassxc.KeePassXC-12345.scope" → "org.keepassxc.KeePassXC").
std::optional<std::string> fromCgroupLine(const std::string& line);

} // namespace tarvello::ProcessDesktopId
