/*
 * Watches the mount table on one thread, which blocks in poll on two descriptors: the table and an
 * eventfd that stop writes to. start opens both; the thread closes the table's when it leaves, and
 * stop closes the eventfd. The lock covers start and stop only, and the handler is called on the
 * watching thread.
 */
#include "Platform/Linux/MountinfoWatcher.h"

#include "Platform/Linux/MountTable.h"
#include "Support/FileIO.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace tarvello {

MountinfoWatcher::MountinfoWatcher(std::string tablePath) : tablePath_(std::move(tablePath)) {}

MountinfoWatcher::~MountinfoWatcher() {
    stop();
}

std::vector<MountEntry> MountinfoWatcher::mounts() const {
    auto text = fileio::readFile(tablePath_);
    return text ? MountEntry::parseTable(*text) : std::vector<MountEntry>{};
}

void MountinfoWatcher::start(Handler handler) {
    std::lock_guard hold(lock_);
    // The thread stays joinable until stop, even if run has already ended, so a second start
    // before that keeps the first handler.
    if (thread_.joinable()) return;
    int tableFd = ::open(tablePath_.c_str(), O_RDONLY | O_CLOEXEC);
    if (tableFd < 0) return;
    int wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd < 0) {
        ::close(tableFd);
        return;
    }
    // The first read arms the change mark.
    mountTable::readAll(tableFd);
    // Set before the thread exists and cleared only after the join, so run can read it without the
    // lock.
    handler_ = std::move(handler);
    wakeFd_ = wakeFd;
    thread_ = std::thread([this, tableFd, wakeFd] { run(tableFd, wakeFd); });
}

void MountinfoWatcher::stop() {
    std::lock_guard hold(lock_);
    if (!thread_.joinable()) return;
    std::uint64_t one = 1;
    (void)!::write(wakeFd_, &one, sizeof one);
    // The eventfd must outlive the thread that polls it, so the join comes before the close.
    thread_.join();
    ::close(wakeFd_);
    wakeFd_ = -1;
    handler_ = nullptr;
}

void MountinfoWatcher::run(int tableFd, int wakeFd) {
    for (;;) {
        pollfd fds[2] = {{tableFd, POLLPRI, 0}, {wakeFd, POLLIN, 0}};
        int ready = ::poll(fds, 2, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[1].revents) break;
        // The kernel reports a changed table with POLLERR beside POLLPRI, so POLLERR is no failure
        // here.
        if (fds[0].revents & (POLLPRI | POLLERR)) {
            std::vector<MountEntry> table = MountEntry::parseTable(mountTable::readAll(tableFd));
            // A handler must not call stop: that would make this thread join itself.
            if (handler_) handler_(table);
        } else if (fds[0].revents & (POLLHUP | POLLNVAL)) {
            break;
        }
    }
    ::close(tableFd);
}

std::unique_ptr<MountWatcher> MountWatcher::system() {
    return std::make_unique<MountinfoWatcher>();
}

std::string MountWatcher::userName() {
    // The account's own name, as the desktop's mounter uses it; $USER when the
    // password database has none.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
    passwd entry{};
    passwd* found = nullptr;
    // A user without an entry gives 0 with found left null, so both are tested. The name lies in
    // buffer and is copied into the returned string before buffer goes.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_name && *found->pw_name)
        return found->pw_name;
    if (const char* user = std::getenv("USER"); user && *user) return user;
    return {};
}

} // namespace tarvello
