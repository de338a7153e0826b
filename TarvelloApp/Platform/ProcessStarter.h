#pragma once
// Starts a program that is meant to keep running (an application, the settings program, the
// desktop's opener) without a shell, and watches its first seconds: a program that cannot
// start, or ends with an error meanwhile, is a failure with its reason; one that is still
// running then, or ended with status 0, is a success and is left alone.

#include "Actions/Reason.h"

#include <functional>
#include <string>
#include <vector>

namespace tarvello {

class ProcessStarter {
  public:
    // Gets why the program did not run: what it printed, or why it could not start.
    using Failed = std::function<void(const Reason& reason)>;
    // Gets the number of the process started, off the main thread, while it surely names that
    // process (it is not collected before this returns).
    using Started = std::function<void(long pid)>;

    virtual ~ProcessStarter() = default;

    // `tool` is an absolute path; `environment` holds "NAME=value" entries and is the child's
    // whole environment; `workingFolder` is the folder it starts in (empty: the starter's
    // own). Returns at once; `failed` is called later on the main thread, and only on a
    // failure; `started` (may be empty) once the process was started.
    virtual void start(const std::string& tool, const std::vector<std::string>& args,
                       const std::vector<std::string>& environment, const std::string& workingFolder,
                       Failed failed, Started started) = 0;
    // The same, not told the process started.
    void start(const std::string& tool, const std::vector<std::string>& args,
               const std::vector<std::string>& environment, const std::string& workingFolder, Failed failed) {
        start(tool, args, environment, workingFolder, std::move(failed), Started());
    }
    // The same in the starter's own working folder.
    void start(const std::string& tool, const std::vector<std::string>& args,
               const std::vector<std::string>& environment, Failed failed) {
        start(tool, args, environment, std::string(), std::move(failed), Started());
    }
};

} // namespace tarvello
