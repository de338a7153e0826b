#pragma once
// Makes documents that hang or crash text extraction harmless. Each guarded
// extraction is recorded on disk while it runs. One that outlives its time limit,
// or whose reader process dies on its own, puts the document on a persistent list
// of poisoned paths that are never tried again (until the list is cleared, as a
// rebuild of the index does). A run of the program that died during a reading
// cannot tell the document's fault from its own (a kill at logout, the
// out-of-memory killer): the document becomes a suspect, and only a second run
// that dies while reading it poisons it. A suspect read to its end is cleared.
// A reading the program gives up on its way out blames nobody. Work on a document
// beyond its reading (cutting it into passages, storing them) can be held under the
// same record, so that a crash there counts against the document too.
//
// Files in the guard's folder:
//   "poison.txt"    the poisoned paths, sorted, one per line, written atomically.
//   "suspects.txt"  the suspects, in the same form.
//   "inflight.txt"  the path being extracted; every further extraction running at
//                   the same time has its own record ("inflight-2.txt", …), so a
//                   crash is always blamed on each document that was being read.
// A path that could not stand on a line of its own as written (empty, a line
// break or other control character, or a leading "%"; in a record also white
// space at either end, since records are read back trimmed) is stored as "%"
// followed by its bytes, every byte outside "!".."~" and every "%" as "%XX".

#include "Indexing/DocumentReading.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tarvello {

class ExtractionGuard {
  public:
    // Creates the folder, loads the poison and suspect lists, and makes every document
    // whose extraction was under way when the program last stopped a suspect, or
    // poisons it when it was one already. Never fails.
    explicit ExtractionGuard(std::string directory);
    // The lists in the folder, each written atomically.
    static constexpr const char* poisonFileName = "poison.txt";
    static constexpr const char* suspectsFileName = "suspects.txt";
    ExtractionGuard(const ExtractionGuard&) = delete;
    ExtractionGuard& operator=(const ExtractionGuard&) = delete;

    bool isPoisoned(const std::string& path) const;
    // Puts the path on the list and rewrites "poison.txt".
    void addPoison(const std::string& path);
    std::set<std::string> poisoned() const;
    std::set<std::string> suspects() const;
    // Empties both lists, on disk too: every document is tried again.
    void clear();

    // The poisoned paths as the guard over `directory` holds them on disk; reads only.
    static std::set<std::string> poisonedIn(const std::string& directory);

    // Runs `work` on a utility-priority thread and waits at most `timeout`
    // seconds. Nothing when the path is poisoned (the work is not started), when
    // the work gives nothing, or when the limit passes first; then the path is
    // poisoned and the work is left to finish on its own, its result unread.
    // The wait also ends, without blaming the path, once `stopRequested` (may be
    // empty; asked every few tens of milliseconds) answers true.
    std::optional<std::string> run(const std::string& path, double timeout,
                                   std::function<std::optional<std::string>()> work,
                                   const std::function<bool()>& stopRequested = {});

    template <class T>
    std::optional<T> runValue(const std::string& path, double timeout, std::function<std::optional<T>()> work,
                              const std::function<bool()>& stopRequested = {}) {
        auto box = std::make_shared<std::optional<T>>();
        bool finished = runGuarded(
            path, timeout, [box, work = std::move(work)] { *box = work(); }, stopRequested);
        if (!finished) return std::nullopt;
        return std::move(*box);
    }

    // Runs a reading that ends itself (a reader process stopped at its limit) on the
    // calling thread, recorded like any other. Nothing when the path is poisoned (the
    // reading is not started) or the reading gave nothing. A reading that overran or
    // failed poisons the path; an abandoned one blames nobody; a finished one clears a
    // suspect.
    std::optional<std::string> runReading(const std::string& path,
                                          const std::function<DocumentReading()>& reading);

    // Keeps a record of a document for the whole of its work, readings and all that
    // follows them: a crash anywhere inside is blamed on the document as a crash in its
    // reading is. While held, a reading of the document that ends well leaves a suspect
    // as it is; `finish` clears it once all the work is done. A hold let go without
    // `finish` (the work was stopped) clears nothing and blames nobody.
    class Hold {
      public:
        Hold(ExtractionGuard& guard, std::string path);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        void finish();

      private:
        void release();

        ExtractionGuard& guard_;
        std::string path_;
        std::optional<std::size_t> slot_;
    };

    const std::string& directory() const { return directory_; }
    const std::string& poisonPath() const { return poisonPath_; }
    // The record file of a running extraction: "inflight.txt" for the first, "inflight-2.txt" …
    std::string inflightPath(std::size_t slot = 0) const;

    // A path as it stands on a line of "poison.txt", as it stands in a record, and back.
    static std::string encodeLine(const std::string& path);
    static std::string encodeRecord(const std::string& path);
    static std::string decodeLine(const std::string& line);

  private:
    // True when the work finished within the limit.
    bool runGuarded(const std::string& path, double timeout, std::function<void()> work,
                    const std::function<bool()>& stopRequested);
    std::size_t beginRecord(const std::string& path);
    void endRecord(std::size_t slot);
    void clearSuspect(const std::string& path);
    // Clears a suspect whose reading ended well, unless a hold decides for it.
    void clearSuspectUnlessHeld(const std::string& path);
    void writePoisonLocked();
    void writeSuspectsLocked();

    std::string directory_;
    std::string poisonPath_;
    std::string suspectsPath_;
    mutable std::mutex lock_; // guards both lists and the writing of their files
    std::set<std::string> poison_;
    std::set<std::string> suspects_;
    std::mutex slotsLock_; // guards the slots and the held paths
    std::vector<bool> slotsInUse_;
    std::multiset<std::string> held_;
};

} // namespace tarvello
