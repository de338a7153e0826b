#pragma once
// Whether windows can be drawn translucent. On X11 that takes a compositing manager (the owner
// of the _NET_WM_CM_S0 selection); without one the transparent parts of a window show black,
// and rounded windows fall back to a shape mask instead.

namespace tarvello::X11Compositing {

// True off X11 (offscreen, Wayland), and on X11 while a compositing manager runs.
bool translucencyAvailable();

} // namespace tarvello::X11Compositing
