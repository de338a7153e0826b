/*
 * Keeps a registry of weak pointers by path under one mutex, so stores on the same path share
 * counters, which vanish with their last holder.
 */
#include "Passages/PassageChanges.h"

#include <map>
#include <mutex>

namespace tarvello {

std::shared_ptr<PassageChanges> PassageChanges::forFile(const std::optional<std::string>& path) {
    if (!path) return std::make_shared<PassageChanges>();
    static std::mutex lock;
    static std::map<std::string, std::weak_ptr<PassageChanges>> open;
    const std::lock_guard guard(lock);
    // Drops entries nobody holds, so the map does not grow with every path once opened.
    for (auto it = open.begin(); it != open.end();)
        it = it->second.expired() ? open.erase(it) : std::next(it);
    auto& slot = open[*path];
    auto counters = slot.lock();
    if (!counters) {
        counters = std::make_shared<PassageChanges>();
        slot = counters;
    }
    return counters;
}

} // namespace tarvello
