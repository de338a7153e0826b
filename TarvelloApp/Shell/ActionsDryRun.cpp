/*
 * Compares an environment variable with "1" and keeps the answer in a static local, initialised by
 * the first call.
 */
#include "Shell/ActionsDryRun.h"

#include <cstdlib>
#include <string_view>

namespace tarvello::ActionsDryRun {

bool fromValue(const char* value) {
    return value != nullptr && std::string_view(value) == "1";
}

bool isOn() {
    static const bool on = fromValue(std::getenv("TARVELLO_ACTIONS_DRY_RUN"));
    return on;
}

} // namespace tarvello::ActionsDryRun
