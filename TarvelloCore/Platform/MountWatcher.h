#pragma once
// Reports changes of the system's mount table: a drive mounted or unmounted.
// There is no notice before an unmount; a scan checks its root itself.

#include "Indexing/MountEntry.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarvello {

class MountWatcher {
  public:
    // Receives the whole table after each change, on the watcher's own thread.
    using Handler = std::function<void(const std::vector<MountEntry>& mounts)>;

    virtual ~MountWatcher() = default;
    // The table as it stands.
    virtual std::vector<MountEntry> mounts() const = 0;
    // Starts reporting; does nothing when already running.
    virtual void start(Handler handler) = 0;
    // Stops reporting; the handler is not called after it returns.
    virtual void stop() = 0;

    // The running system's (on Linux, /proc/self/mountinfo).
    static std::unique_ptr<MountWatcher> system();
    // The name under which drives are mounted for the user running the program.
    static std::string userName();
};

} // namespace tarvello
