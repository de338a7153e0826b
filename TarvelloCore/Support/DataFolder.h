#pragma once
// The program's data folder: everything it stores on disk (the index, the
// databases, the clipboard history, the models) lives in it.
//
// It is $XDG_DATA_HOME/<name> (by default ~/.local/share/<name>), created with its
// parents and mode 0700; an existing one that others may read or enter is tightened to 0700. When that cannot
// be had, the fallback is $XDG_RUNTIME_DIR/<name>: created 0700, and used only when it is a real folder (not
// a link) owned by this user. There is never a fixed path in a shared /tmp.

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace tarvello::datafolder {

// The inputs, passed in so that the choice is testable.
struct Environment {
    std::string home;                         // $HOME
    std::optional<std::string> xdgDataHome;   // $XDG_DATA_HOME when set
    std::optional<std::string> xdgRuntimeDir; // $XDG_RUNTIME_DIR when set
    uid_t uid = 0;                            // the user who must own the fallback
};

// The values of this process.
Environment currentEnvironment();

inline constexpr std::string_view kDefaultName = "Tarvello";

// The data folder under $XDG_DATA_HOME (a relative or empty value counts as unset),
// created when missing; nullopt when it cannot be created.
std::optional<std::string> primary(const Environment& environment, std::string_view name = kDefaultName);
// The fallback under $XDG_RUNTIME_DIR, created when missing; nullopt when there is no
// runtime folder or the folder is not a private folder of this user.
std::optional<std::string> fallback(const Environment& environment, std::string_view name = kDefaultName);
// Where the primary folder and the fallback are or would be, without making either (those the
// environment gives no place for are left out).
std::vector<std::string> places(const Environment& environment, std::string_view name = kDefaultName);
// The primary folder, else the fallback; nullopt when neither can be had.
std::optional<std::string> resolve(const Environment& environment, std::string_view name = kDefaultName);

} // namespace tarvello::datafolder
