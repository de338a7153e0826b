// The program as a terminal, a script or a desktop shortcut starts it. "--status" and "--find"
// are answered here by a small program that reads the index and loads no window system:
// loading Qt alone would cost more than the answer. Started without arguments while the
// launcher runs, it asks the running launcher to show its panel and ends (the way in where the
// hot key is taken). Everything else (the login-item and demo modes, the launcher's first
// start) is the application "tarvello-app" beside this file, which this process becomes.

#include "Shell/CommandLineModes.h"
#include "Shell/InstanceRequest.h"
#include "Shell/ReadOnlyModeIndex.h"

#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <variant>
#include <vector>

namespace {

// The index for the status and find modes; the other modes never reach this program.
class IndexServices final : public tarvello::commandline::Services {
  public:
    bool setLoginItem(bool) override { return false; }
    std::string loginItemNote() override { return {}; }
    std::unique_ptr<tarvello::commandline::ModeIndex> openIndex() override {
        return tarvello::ReadOnlyModeIndex::openForThisUser();
    }
    int runDemo(const std::string&, std::ostream&) override { return 1; }
};

// The application beside this executable.
std::string applicationPath() {
    char buffer[4096];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) return "tarvello-app";
    std::string path(buffer, static_cast<std::size_t>(length));
    return path.substr(0, path.rfind('/') + 1) + "tarvello-app";
}

} // namespace

int main(int argc, char** argv) {
    using namespace tarvello::commandline;
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const auto mode = parse(arguments);
    if (mode && (std::holds_alternative<StatusMode>(*mode) || std::holds_alternative<FindMode>(*mode))) {
        // A run of a few milliseconds: the threads of a name scan share one allocator arena
        // instead of each reserving, and then trimming, one of their own; and large blocks
        // come from that arena too, so that memory freed is used again instead of being
        // returned and mapped afresh (each new page costs a fault).
        ::mallopt(M_ARENA_MAX, 1);
        ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
        IndexServices services;
        return run(*mode, std::cout, services);
    }
    if (arguments.empty()) {
        namespace request = tarvello::instancerequest;
        if (request::ask(request::socketPathForThisUser(), request::fromEnvironment())) return 0;
    }
    const std::string application = applicationPath();
    ::execv(application.c_str(), argv);
    std::cerr << "tarvello: cannot start " << application << ": " << std::strerror(errno) << "\n";
    return 1;
}
