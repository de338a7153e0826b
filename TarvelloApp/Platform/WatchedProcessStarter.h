#pragma once
// Starts programs through the child-process launcher and watches each for its first seconds on
// the background executor: the folder a start names (else the home folder) as working folder,
// standard input from the null device. A program still running at the end of the watch is
// left running (its output is read and dropped from then on); one that could not start or
// ended with a non-zero status is reported, on the main thread, with what it wrote to
// standard error (else to standard output, else its exit code).

#include "Platform/ProcessStarter.h"

#include <functional>
#include <memory>

namespace tarvello {

class ChildProcessLauncher;
class MainExecutor;

class WatchedProcessStarter final : public ProcessStarter {
  public:
    using Executor = std::function<void(std::function<void()>)>;

    // How long a started program is watched: one that fails fails within this time.
    static constexpr double watchLimit = 5;

    struct Services {
        Executor background;                      // runs the watch off the main thread
        std::shared_ptr<MainExecutor> main;       // brings a failure back
        ChildProcessLauncher* launcher = nullptr; // the system's when null
        std::string workingFolder;                // where a start names none; the home folder when empty
        double watch = watchLimit;
    };

    explicit WatchedProcessStarter(Services services);

    using ProcessStarter::start;
    void start(const std::string& tool, const std::vector<std::string>& args,
               const std::vector<std::string>& environment, const std::string& workingFolder, Failed failed,
               Started started) override;

  private:
    Services services_;
};

} // namespace tarvello
