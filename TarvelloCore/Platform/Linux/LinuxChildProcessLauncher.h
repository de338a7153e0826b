#pragma once
// Child processes on Linux: posix_spawn without a shell, a process group of its
// own, both output pipes and the process itself (a pidfd) watched with poll.

#include "Platform/ChildProcessLauncher.h"

namespace tarvello {

class LinuxChildProcessLauncher final : public ChildProcessLauncher {
  public:
    Result run(const Request& request) override;
};

} // namespace tarvello
