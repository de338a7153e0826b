#pragma once
// Where the outcome of an action is shown: the action toast in the application.

#include <string>

namespace tarvello {

class ToastPresenter {
public:
    virtual ~ToastPresenter() = default;
    // Main thread only. An empty detail shows the title alone.
    virtual void show(const std::string& title, const std::string& detail, bool failed) = 0;
};

} // namespace tarvello
