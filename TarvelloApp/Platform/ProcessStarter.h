#pragma once
// Starts a program and lets it run on its own: no shell, not waited for, output not collected.

#include <string>
#include <vector>

namespace tarvello {

class ProcessStarter {
public:
    virtual ~ProcessStarter() = default;

    // `tool` is an absolute path; `environment` holds "NAME=value" entries and is the child's
    // whole environment. False when the program could not be started.
    virtual bool startDetached(const std::string& tool, const std::vector<std::string>& args,
                               const std::vector<std::string>& environment) = 0;
};

} // namespace tarvello
