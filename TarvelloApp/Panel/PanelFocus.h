#pragma once
// What the panel does when it loses the keyboard. Normally it hides: the user went elsewhere.
// But a window manager can hand the keyboard back to the window of this program that had it
// a moment after the panel got it (seen under openbox with the settings window in front: in
// about one press of ten the panel flashed and the typing went to the settings window).
// Another window of ours taking the keyboard that soon is not the user's choice, so the
// panel takes it back. Pure.

#include <chrono>

namespace tarvello::PanelFocus {

// How long after the panel got the keyboard such a move counts as the window manager's.
inline constexpr std::chrono::milliseconds settling{400};

enum class OnLoss { hide, takeBack };

// `toOwnWindow`: the keyboard went to another window of this program.
OnLoss onLoss(bool toOwnWindow, std::chrono::milliseconds sinceTaken);

} // namespace tarvello::PanelFocus
