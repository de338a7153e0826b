#pragma once
// The environment handed to child processes, as "NAME=value" entries.

#include <string>
#include <vector>

namespace tarvello::ProcessEnvironment {

// The program's own environment.
std::vector<std::string> current();

// `environment` with LC_ALL set to "C" (replacing any value); every other entry unchanged.
// System tools then print in the C locale, whose output the program reads.
std::vector<std::string> withCLocale(std::vector<std::string> environment);

} // namespace tarvello::ProcessEnvironment
