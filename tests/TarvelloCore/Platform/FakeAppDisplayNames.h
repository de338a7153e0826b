#pragma once
// Display names of applications given by the test, with a count of the questions asked.

#include "Platform/AppDisplayNames.h"

#include <map>
#include <optional>
#include <string>

namespace tarvello::testing {

class FakeAppDisplayNames final : public AppDisplayNames {
  public:
    std::map<std::string, std::string> names; // path → display name
    mutable int reads = 0;

    std::optional<std::string> displayName(const std::string& path) const override {
        ++reads;
        auto it = names.find(path);
        if (it == names.end()) return std::nullopt;
        return it->second;
    }
};

} // namespace tarvello::testing
