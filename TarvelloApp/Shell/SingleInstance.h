#pragma once
// One running program per user: the first start listens on a socket in the user's runtime
// folder; a later start finds it there, asks the first to show its panel, and ends.
// Main thread only.

#include <functional>
#include <memory>
#include <string>

class QSocketNotifier;

namespace tarvello {

class SingleInstance {
  public:
    // `socketPath` is the meeting point, normally socketPathForThisUser().
    explicit SingleInstance(std::string socketPath);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // $XDG_RUNTIME_DIR/tarvello.socket; empty when there is no private runtime folder.
    static std::string socketPathForThisUser();

    enum class Claim { first, another, unavailable };
    // Becomes the running instance, or tells the running one to show its panel. A socket
    // left behind by a program that ended is replaced. `unavailable` when no socket can be
    // had: the program then runs without this guard.
    Claim claim();

    // Called on the main thread when a later start asked to be shown.
    std::function<void()> onActivate;

  private:
    void accept();

    std::string path_;
    int listener_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace tarvello
