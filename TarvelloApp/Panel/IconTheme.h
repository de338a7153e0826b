#pragma once
// Makes sure file and application icons come from a real icon theme. A desktop session names
// its theme; without one (a bare window manager, no desktop settings) Qt falls back to the
// bare "hicolor" theme, which holds no file-type icons. Then the first complete theme installed
// in the XDG data folders is used ("Adwaita", "breeze", "Papirus", "Tango", "gnome").

namespace tarvello::IconTheme {

// Cheap after the first call. Main thread.
void ensureUsable();

} // namespace tarvello::IconTheme
