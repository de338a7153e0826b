#pragma once
// One running program per user: the first start listens on a socket in the user's runtime
// folder; a later start finds it there, asks the first to show its panel, and ends. The
// request's form and the asking half are in InstanceRequest.h. Main thread only.

#include "Shell/InstanceRequest.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

class QSocketNotifier;
class QTimer;

namespace tarvello {

class SingleInstance {
  public:
    // `socketPath` is the meeting point, normally instancerequest::socketPathForThisUser().
    explicit SingleInstance(std::string socketPath);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    enum class Claim { first, another, unavailable };
    // Becomes the running instance, or tells the running one to show its panel (passing
    // `request` along). A socket left behind by a program that ended is replaced.
    // `unavailable` when no socket can be had: the program then runs without this guard.
    Claim claim(const instancerequest::ShowRequest& request = {});

    // Called on the main thread when a later start asked to be shown.
    std::function<void(const instancerequest::ShowRequest&)> onActivate;

  private:
    struct Client;
    void accept();
    void read(int fd);
    void drop(int fd);

    std::string path_;
    int listener_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    // Starts whose request is still coming in, by descriptor.
    std::map<int, std::unique_ptr<Client>> clients_;
};

} // namespace tarvello
