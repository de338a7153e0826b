#pragma once
// Mount changes on Linux: the kernel marks /proc/self/mountinfo with POLLPRI
// whenever the mount table changes; a thread of its own waits for that mark and
// reports the table read afresh.

#include "Platform/MountWatcher.h"

#include <mutex>
#include <thread>

namespace tarvello {

class MountinfoWatcher final : public MountWatcher {
  public:
    explicit MountinfoWatcher(std::string tablePath = "/proc/self/mountinfo");
    ~MountinfoWatcher() override;

    std::vector<MountEntry> mounts() const override;
    void start(Handler handler) override;
    void stop() override;

  private:
    void run(int tableFd, int wakeFd);

    std::string tablePath_;
    std::mutex lock_; // start and stop
    Handler handler_;
    std::thread thread_;
    int wakeFd_ = -1;
};

} // namespace tarvello
