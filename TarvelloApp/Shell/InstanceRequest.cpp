/*
 * Lets a later start ask the running program to show itself, over a Unix socket in the user's
 * runtime folder. The asking side collects its desktop tokens with fromEnvironment, and ask
 * encodes them and sends them in one connection; decode turns received text back into a request.
 * Both directions apply the same token test, so a bad token is dropped while the request itself
 * still counts.
 */
#include "Shell/InstanceRequest.h"

#include "Support/Paths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvello::instancerequest {

namespace {

constexpr std::string_view showLine = "show";
constexpr std::string_view startupIdKey = "startup-id ";
constexpr std::string_view activationTokenKey = "activation-token ";

// Space and newline fall outside the range 0x21 to 0x7e, so a token that passes cannot end its
// line early or add another line to the request.
bool plainToken(std::string_view value) {
    if (value.empty() || value.size() > 512) return false;
    for (const char c : value)
        if (c < 0x21 || c > 0x7e) return false;
    return true;
}

std::string tokenOrNothing(std::string_view value) {
    return plainToken(value) ? std::string(value) : std::string();
}

std::string environmentToken(const char* name) {
    const char* value = std::getenv(name);
    return value ? tokenOrNothing(value) : std::string();
}

bool writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        // send may take only part of the text, so the loop goes on with the rest. MSG_NOSIGNAL
        // turns a closed peer into an error return; without it SIGPIPE would end the process by
        // default.
        const ssize_t written = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace

std::string socketPathForThisUser() {
    auto runtime = paths::xdgRuntimeDir();
    if (!runtime) return {};
    // lstat does not follow links, so a link in the folder's place fails the directory test. Mode
    // 0700 passes; 0750 leaves group bits under the 077 mask and yields an empty path.
    struct stat info {};
    // Only a private folder of this user is a safe meeting point.
    if (::lstat(runtime->c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() ||
        (info.st_mode & 077) != 0) {
        return {};
    }
    return *runtime + "/tarvello.socket";
}

ShowRequest fromEnvironment() {
    return ShowRequest{environmentToken("DESKTOP_STARTUP_ID"), environmentToken("XDG_ACTIVATION_TOKEN")};
}

// With two tokens of 512 characters the text is 5 + 524 + 530 = 1059 bytes, well within
// maximumSize.
std::string encode(const ShowRequest& request) {
    std::string text(showLine);
    text += '\n';
    if (plainToken(request.startupId)) text.append(startupIdKey).append(request.startupId) += '\n';
    if (plainToken(request.activationToken))
        text.append(activationTokenKey).append(request.activationToken) += '\n';
    return text;
}

// For example, "show\nstartup-id ab" without a final newline is a valid request with an empty
// startupId. If a key is repeated, its last line wins, even when that value is not plain and so
// clears the earlier one.
std::optional<ShowRequest> decode(std::string_view text) {
    if (text.size() > maximumSize) return std::nullopt;
    ShowRequest request;
    bool first = true;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        // A line counts only once it is ended: a request cut short keeps what came whole.
        if (end == std::string_view::npos) break;
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        if (first) {
            if (line != showLine) return std::nullopt;
            first = false;
        } else if (line.substr(0, startupIdKey.size()) == startupIdKey) {
            request.startupId = tokenOrNothing(line.substr(startupIdKey.size()));
        } else if (line.substr(0, activationTokenKey.size()) == activationTokenKey) {
            request.activationToken = tokenOrNothing(line.substr(activationTokenKey.size()));
        }
    }
    // No complete first line came, as with empty text or "show" without its newline.
    if (first) return std::nullopt;
    return request;
}

bool socketAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // The terminating zero must fit too: with the 108 bytes Linux gives sun_path, the longest path
    // has 107 characters.
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

bool ask(const std::string& path, const ShowRequest& request) {
    sockaddr_un address;
    if (!socketAddress(path, address)) return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // The answer tells only whether a listener accepted the connection; a failed write does not
    // change it.
    const bool answered = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    // The listener reads until the end of the stream; a short request fits the socket's buffer,
    // so neither side waits for the other.
    if (answered) writeAll(fd, encode(request));
    ::close(fd);
    return answered;
}

} // namespace tarvello::instancerequest
