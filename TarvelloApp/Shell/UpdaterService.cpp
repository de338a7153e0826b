/*
 * A function-local static, initialised once even between threads, serves callers; no feed exists.
 */
#include "Shell/UpdaterService.h"

namespace tarvello {

UpdaterService& UpdaterService::shared() {
    static UpdaterService service;
    return service;
}

std::optional<std::string> UpdaterService::feedAddress() {
    return std::nullopt;
}

} // namespace tarvello
