#pragma once
// Remembers, in the user defaults, the newest event identifier applied to the
// index and the configuration fingerprint it belongs to, and decides at each
// start whether the event stream can be resumed or a full walk is owed.
//
// States: fresh (no version stored), owed (a pending mark is stored: batches are
// not recorded until a complete walk settles it), resumable (an identifier and
// its fingerprint are stored). Every operation holds the ledger's lock for its
// whole body, so a start on the main thread and a record on the index queue never
// interleave.
//
// A mark holds at once for every reader of the defaults, and the file is written by the
// defaults store's writer thread: the defaults may hold a large settings record, and no
// mark waits on its write, on the main thread least of all. Before the index changes under
// a mark the main thread set (a walk of a new configuration, folders taken out, the index
// emptied), the index queue waits for it to be on disk (settle), so after a crash the next
// start never resumes from a position the index has left behind. A position recorded late
// only makes that start replay more events.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tarvello {

class DefaultsStore;

class CatchUpLedger {
  public:
    static constexpr const char* eventIDKey = "tarvello.eventID";
    static constexpr const char* fingerprintKey = "tarvello.eventFingerprint";
    static constexpr const char* pendingKey = "tarvello.fullScanPending";
    static constexpr const char* versionKey = "tarvello.catchUpVersion";
    static constexpr std::int64_t version = 1;

    explicit CatchUpLedger(DefaultsStore& defaults);
    CatchUpLedger(const CatchUpLedger&) = delete;
    CatchUpLedger& operator=(const CatchUpLedger&) = delete;

    // The identifier to resume from, or nothing when a full walk is needed (which
    // is then recorded as owed, settled by a walk with this fingerprint).
    // `indexIsEmpty` is asked at most once, last.
    std::optional<std::uint64_t> replayStart(const std::string& fingerprint,
                                             const std::function<bool()>& indexIsEmpty);
    // An applied batch; false (nothing stored) while a full walk is owed.
    bool recordBatch(std::uint64_t newest, const std::string& fingerprint);
    // A batch that could not be applied in full: the position must not move past
    // it, so a full walk with this fingerprint is owed from now on and no later
    // batch is recorded until that walk completes.
    void recordFailedBatch(const std::string& fingerprint);
    // A full walk that ran to its end, with the identifier taken when it was
    // requested; false (nothing stored) when a walk of another fingerprint is owed.
    bool recordCompleteWalk(std::uint64_t startID, const std::string& fingerprint);
    // Drops the position and owes a full walk; without a reason any complete walk
    // settles it, with one only a walk whose fingerprint equals the reason.
    void forget(const std::optional<std::string>& reason = std::nullopt);

    // Waits until the file holds every mark set so far, or its write has failed (then the
    // marks hold for this run, as any value of the defaults does after a failed write).
    void settle();

    // The pending mark, or nothing when no full walk is owed.
    std::optional<std::string> fullScanPending() const;
    // The fingerprint stored with the position, or nothing.
    std::optional<std::string> storedFingerprint() const;

    // A decimal unsigned 64-bit number with an optional leading "+"; nothing for
    // anything else (a sign "-", letters, an empty text, an overflow).
    static std::optional<std::uint64_t> parseIdentifier(std::string_view text);

  private:
    void saveLocked(std::uint64_t identifier, const std::string& fingerprint);
    // Sets a mark or removes it, the file written later (a mark the file holds already writes
    // nothing).
    void keepLocked(const char* key, nlohmann::json value);
    void dropLocked(const char* key);

    DefaultsStore& defaults_;
    mutable std::mutex lock_;
};

} // namespace tarvello
