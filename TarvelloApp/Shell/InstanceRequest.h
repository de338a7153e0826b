#pragma once
// The meeting point of the running program and a later start, and what a later start asks
// there. Free of Qt: the front program "tarvello", which never loads Qt, asks the running
// program itself, and the application uses the same code.
//
// A request is the line "show", then at most one line for each way the desktop lets a started
// program take the keyboard: "startup-id ID" (X11 startup notification, DESKTOP_STARTUP_ID)
// and "activation-token TOKEN" (Wayland's xdg-activation, XDG_ACTIVATION_TOKEN). A bare
// "show\n" is a whole request.

#include <sys/un.h>

#include <optional>
#include <string>
#include <string_view>

namespace tarvello::instancerequest {

struct ShowRequest {
    std::string startupId;       // empty when none came
    std::string activationToken; // empty when none came
    friend bool operator==(const ShowRequest&, const ShowRequest&) = default;
};

// The longest request a listener reads; anything longer is not a request.
inline constexpr std::size_t maximumSize = 2048;

// $XDG_RUNTIME_DIR/tarvello.socket; empty when there is no private runtime folder (one that
// is a folder, not a link, owned by this user and closed to others).
std::string socketPathForThisUser();

// The request a start makes with what its environment holds (DESKTOP_STARTUP_ID and
// XDG_ACTIVATION_TOKEN); values that are not plain tokens are left out.
ShowRequest fromEnvironment();

std::string encode(const ShowRequest& request);
// Nothing when `text` is not a show request. Unknown lines and values that are not plain
// tokens (printable ASCII without spaces, at most 512 characters) are left out.
std::optional<ShowRequest> decode(std::string_view text);

// The socket address of `path`; false when the path is empty or too long for one.
bool socketAddress(const std::string& path, sockaddr_un& address);

// Sends `request` to the program listening at `path`. False when none listens there (no
// socket, or one left behind by a program that ended).
bool ask(const std::string& path, const ShowRequest& request);

} // namespace tarvello::instancerequest
