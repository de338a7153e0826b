/*
 * Copies the process's environment into strings and can force the C locale on such a copy; the
 * process's own variables stay untouched.
 */
#include "Shell/ProcessEnvironment.h"

#include <algorithm>

extern char** environ;

namespace tarvello::ProcessEnvironment {

std::vector<std::string> current() {
    std::vector<std::string> entries;
    for (char** entry = environ; entry && *entry; ++entry)
        entries.emplace_back(*entry);
    return entries;
}

std::vector<std::string> withCLocale(std::vector<std::string> environment) {
    // The equals sign keeps longer names that merely begin with LC_ALL.
    std::erase_if(environment, [](const std::string& entry) { return entry.rfind("LC_ALL=", 0) == 0; });
    environment.emplace_back("LC_ALL=C");
    return environment;
}

} // namespace tarvello::ProcessEnvironment
