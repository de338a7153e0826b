#pragma once
// Keeps the passage database caught up with the file index: documents the index lists
// and the passage database lacks, or holds in an older state, are read through the
// extraction guard and cut into passages; documents that left the index are forgotten.
// The guard's record of a document covers its reading, cutting and storing, so a crash
// in any of them is blamed on it.
// One catch-up runs at a time, on the engine's passages queue.

#include "Index/FileIndex.h"
#include "Indexing/DocumentReading.h"
#include "Indexing/EnergyPolicy.h"
#include "Passages/PassageChunk.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarvello {

class ExtractionGuard;
class PassageStore;

class PassageIndexer {
  public:
    // The outcome of one catch-up.
    struct Summary {
        std::int64_t indexed = 0;   // documents whose passages were stored
        std::int64_t skipped = 0;   // read but gave no passages, or failed to store
        std::int64_t forgotten = 0; // stored documents the index no longer lists
        std::int64_t total = 0;     // documents considered: min(maxFiles, eligible)
        // Why the run ended early; nothing when it went through.
        std::optional<std::string> stoppedFor;
        bool pausedForEnergy = false;
        // The disk had no room for passages: the documents not yet stored wait for space.
        bool pausedForFullDisk = false;
        friend bool operator==(const Summary&, const Summary&) = default;
    };

    using Listing = std::optional<std::vector<FileIndex::StoredFile>>;
    // Reads one document's passages: path, lower-case extension, size.
    using Reader =
        std::function<std::optional<ChunkedText>(const std::string&, const std::string&, std::int64_t)>;

    // Reads a document of a kind read in the helper program (ReaderProcess::readsOutside),
    // ending it at its own time limit: path, lower-case extension, size, and the stop
    // request. The text of the reading holds a PDF's pages as the helper prints them
    // (ReaderHelper), and the text of every other kind as it is.
    using OutsideReader = std::function<DocumentReading(const std::string&, const std::string&, std::int64_t,
                                                        const std::function<bool()>&)>;

    struct CatchUp {
        // The eligible documents of the file index, newest first; nothing when the index
        // could not be listed (then nothing is read and nothing is forgotten).
        std::function<Listing()> list;
        // False while the index may not hold everything yet (a full walk is owed): the
        // documents it does not list are then kept.
        bool mayForget = true;
        std::function<bool()> shouldStop;
        std::function<EnergyPolicy::Verdict()> energy;
        // True while the disk of the passage database has no room (asked before each
        // document, so that none is read for nothing).
        std::function<bool()> diskFull;
        std::function<void(const std::string&)> progress;
    };

    static constexpr std::int64_t defaultMaxBytes = 1'000'000'000;
    static constexpr std::int64_t defaultMaxFiles = 5000;
    // Time allowed to read one document, and the pause after each one read.
    static constexpr double readTimeout = 12.0;
    static constexpr std::chrono::milliseconds defaultPause{20};
    static constexpr std::int64_t progressEvery = 20;

    // Reads with PassageText::chunks unless given another reader, on a thread the guard
    // gives up at `readTimeout`. With `readOutside`, PDF, office and RTF documents are read
    // by it instead: a reading that hangs ends with the helper, not with the program.
    PassageIndexer(PassageStore& store, ExtractionGuard& guardrail, std::int64_t maxBytes = defaultMaxBytes,
                   std::int64_t maxFiles = defaultMaxFiles, Reader read = {},
                   std::chrono::milliseconds pause = defaultPause, OutsideReader readOutside = {});

    Summary catchUp(const CatchUp& input);

    PassageStore& store() { return store_; }

    // The localised stop phrases.
    static std::string stoppedPhrase();
    static std::string energyPhrase();
    static std::string diskLimitPhrase();
    static std::string listingFailedPhrase();
    // The status line while the disk is full.
    static std::string diskFullLine();

  private:
    std::optional<ChunkedText> readDocument(const FileIndex::StoredFile& file,
                                            const std::function<bool()>& shouldStop);

    PassageStore& store_;
    ExtractionGuard& guardrail_;
    std::int64_t maxBytes_;
    std::int64_t maxFiles_;
    Reader read_;
    std::chrono::milliseconds pause_;
    OutsideReader readOutside_;
};

} // namespace tarvello
