#pragma once
// Our own event identifiers. The kernel's change notices carry none and keep no
// history, so every notice the watcher receives takes the next number of this
// counter, and a full scan takes the current number as the point it starts from.
// The engine seeds it with the identifier the catch-up ledger stored, so numbers
// keep growing across restarts. Thread-safe.

#include <atomic>
#include <cstdint>

namespace tarvello {

class EventCounter {
  public:
    explicit EventCounter(std::uint64_t start = 0) : value_(start) {}

    // The identifier of the newest notice so far (0 before the first).
    std::uint64_t current() const { return value_.load(std::memory_order_acquire); }
    // Hands out the next identifier.
    std::uint64_t next() { return value_.fetch_add(1, std::memory_order_acq_rel) + 1; }
    // Moves the counter forward to at least `identifier`; never backwards.
    void advance(std::uint64_t identifier) {
        std::uint64_t seen = value_.load(std::memory_order_acquire);
        while (seen < identifier &&
               !value_.compare_exchange_weak(seen, identifier, std::memory_order_acq_rel)) {
        }
    }

  private:
    std::atomic<std::uint64_t> value_;
};

} // namespace tarvello
