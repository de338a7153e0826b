#pragma once
// The command-line modes' services of the running process: the user's autostart folder,
// the user's data folder, and the demo on the offscreen platform.

#include "Shell/CommandLineModes.h"

namespace tarvello {

class ProcessServices final : public commandline::Services {
  public:
    // The demo makes its QApplication from the process's arguments.
    ProcessServices(int& argc, char** argv) : argc_(argc), argv_(argv) {}

    bool setLoginItem(bool enable) override;
    std::string loginItemNote() override;
    std::unique_ptr<commandline::ModeIndex> openIndex() override;
    int runDemo(const std::string& path, std::ostream& out) override;

  private:
    int& argc_;
    char** argv_;
};

} // namespace tarvello
