#include "Shell/SingleInstance.h"

#include "Support/Paths.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace tarvello {

namespace {

constexpr char showRequest[] = "show\n";

bool addressFor(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Tells a running instance to show itself; false when none answers at `path`.
bool askRunningInstance(const sockaddr_un& address) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool answered = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (answered) {
        (void)!::write(fd, showRequest, sizeof showRequest - 1);
    }
    ::close(fd);
    return answered;
}

} // namespace

SingleInstance::SingleInstance(std::string socketPath) : path_(std::move(socketPath)) {}

SingleInstance::~SingleInstance() {
    notifier_.reset();
    if (listener_ >= 0) {
        ::close(listener_);
        ::unlink(path_.c_str());
    }
}

std::string SingleInstance::socketPathForThisUser() {
    auto runtime = paths::xdgRuntimeDir();
    if (!runtime) return {};
    struct stat info {};
    // Only a private folder of this user is a safe meeting point.
    if (::lstat(runtime->c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() ||
        (info.st_mode & 077) != 0) {
        return {};
    }
    return *runtime + "/tarvello.socket";
}

SingleInstance::Claim SingleInstance::claim() {
    sockaddr_un address;
    if (!addressFor(path_, address)) return Claim::unavailable;
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return Claim::unavailable;
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 4) == 0) {
            listener_ = fd;
            notifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
            QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { accept(); });
            return Claim::first;
        }
        int error = errno;
        ::close(fd);
        if (error != EADDRINUSE) return Claim::unavailable;
        if (askRunningInstance(address)) return Claim::another;
        // Nobody listens: the socket of a program that ended. Replace it once.
        ::unlink(path_.c_str());
    }
    return Claim::unavailable;
}

void SingleInstance::accept() {
    int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    ::close(client);
    if (onActivate) onActivate();
}

} // namespace tarvello
