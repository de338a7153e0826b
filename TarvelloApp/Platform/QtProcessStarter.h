#pragma once
// Starts programs detached from the program through QProcess: no shell, the given environment,
// the home folder as working folder, output not collected.

#include "Platform/ProcessStarter.h"

namespace tarvello {

class QtProcessStarter final : public ProcessStarter {
public:
    bool startDetached(const std::string& tool, const std::vector<std::string>& args,
                       const std::vector<std::string>& environment) override;
};

} // namespace tarvello
