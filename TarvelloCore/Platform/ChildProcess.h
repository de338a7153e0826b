#pragma once
// A child process started without a shell, its standard output read through a pipe.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tarvello {

class ChildProcess {
  public:
    // The program's whole environment with LC_ALL set to "C" (added or replaced),
    // so that tools write their output in a known form.
    static std::vector<std::string> cLocaleEnvironment();
    // The same rule applied to a given environment ("NAME=value" entries).
    static std::vector<std::string> cLocaleEnvironment(std::vector<std::string> environment);

    // Starts the executable at an absolute path with the arguments (no shell, no
    // search of PATH). Standard input and standard error are the null device;
    // standard output goes to a pipe. Nothing when the child cannot be started.
    static std::unique_ptr<ChildProcess> start(const std::string& executable,
                                               const std::vector<std::string>& arguments,
                                               const std::vector<std::string>& environment);

    // A child still running is asked to terminate, then waited for.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Reads the next piece of standard output: the number of bytes, 0 at the end
    // of the output, -1 when reading fails.
    long readOutput(char* buffer, std::size_t size);
    bool isRunning();
    // Asks the child to terminate; does nothing once it has been waited for, so it
    // never signals another process that took over its id. Safe from any thread.
    void terminate();
    // Waits until the child has exited and collects it.
    void wait();

  private:
    ChildProcess(int pid, int output) : pid_(pid), output_(output) {}

    int pid_;
    int output_;
    std::mutex mutex_;
    bool collected_ = false;
};

} // namespace tarvello
