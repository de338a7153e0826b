#pragma once
// The desktop environment the program runs in, as far as system actions care: which
// settings program opens settings pages, and whether dark mode is a GNOME setting.

#include <string_view>

namespace tarvello {

enum class Desktop {
    gnome, // GNOME and desktops built on it: gnome-control-center, gsettings color-scheme
    kde,   // KDE Plasma: systemsettings
    other, // anything else: no settings pages, no dark-mode switch
};

// Reads $XDG_CURRENT_DESKTOP: a colon-separated list such as "ubuntu:GNOME" or "KDE".
// The first entry naming GNOME or KDE (case-insensitive) decides; anything else is `other`.
Desktop desktopFromCurrentDesktop(std::string_view xdgCurrentDesktop);

// The same for this process's environment.
Desktop currentDesktop();

} // namespace tarvello
