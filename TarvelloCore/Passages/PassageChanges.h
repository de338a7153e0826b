#pragma once
// How often the passages and the vectors of one passage database have changed, counted
// by every store object of this process that writes to the file. The engine writes
// through one store and searches through another; the searching store compares these
// counts with the ones its vector snapshot was taken at.
//
// Passages and vectors are counted apart. A passage change may free identifiers that a
// later passage reuses, so a snapshot taken before it can name the wrong passage. Adding
// vectors leaves every existing identifier meaning what it meant, so a snapshot taken
// before is only incomplete.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tarvello {

class PassageChanges final {
  public:
    // The counters shared by every store of this process on `path` while any of them is
    // open; a store in memory (no path) gets counters of its own.
    static std::shared_ptr<PassageChanges> forFile(const std::optional<std::string>& path);

    std::uint64_t passages() const { return passages_.load(std::memory_order_acquire); }
    std::uint64_t vectors() const { return vectors_.load(std::memory_order_acquire); }
    void passagesChanged() { passages_.fetch_add(1, std::memory_order_acq_rel); }
    void vectorsAdded() { vectors_.fetch_add(1, std::memory_order_acq_rel); }

  private:
    std::atomic<std::uint64_t> passages_{0};
    std::atomic<std::uint64_t> vectors_{0};
};

} // namespace tarvello
