#pragma once
// Where the outcome of an action is shown: the action toast in the application.

#include "Actions/Reason.h"

#include <string>

namespace tarvello {

class ToastPresenter {
public:
    virtual ~ToastPresenter() = default;
    // How the detail is set: what a program printed (a fixed font, as printed) or sentences of
    // the program's own (the text font).
    enum class Detail { output, sentence };
    // Main thread only. An empty detail shows the title alone.
    virtual void show(const std::string& title, const std::string& detail, bool failed,
                      Detail kind = Detail::output) = 0;
    // Shows `reason` set by whose words they are: every outcome that may carry what a program
    // printed (a run's summary, why something failed) is shown through here.
    void show(const std::string& title, const Reason& reason, bool failed) {
        show(title, reason.text, failed, reason.printed ? Detail::output : Detail::sentence);
    }
};

} // namespace tarvello
