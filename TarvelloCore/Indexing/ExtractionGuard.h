#pragma once
// Makes documents that hang or crash text extraction harmless after the first
// incident. Each guarded extraction is recorded on disk while it runs; one that
// outlives its time limit, or a run of the program that died during one, puts
// the document on a persistent list of poisoned paths that are never tried again.
//
// Files in the guard's folder:
//   "poison.txt"    the poisoned paths, sorted, one per line, written atomically.
//   "inflight.txt"  the path being extracted; every further extraction running at
//                   the same time has its own record ("inflight-2.txt", …), so a
//                   crash is always blamed on each document that was being read.
// A path that could not stand on a line of its own as written (empty, a line
// break or other control character, or a leading "%"; in a record also white
// space at either end, since records are read back trimmed) is stored as "%"
// followed by its bytes, every byte outside "!".."~" and every "%" as "%XX".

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
    // Creates the folder, loads the poison list, and poisons every document whose
    // extraction was under way when the program last stopped. Never fails.
    explicit ExtractionGuard(std::string directory);
    ExtractionGuard(const ExtractionGuard&) = delete;
    ExtractionGuard& operator=(const ExtractionGuard&) = delete;

    bool isPoisoned(const std::string& path) const;
    // Puts the path on the list and rewrites "poison.txt".
    void addPoison(const std::string& path);
    std::set<std::string> poisoned() const;

    // Runs `work` on a utility-priority thread and waits at most `timeout`
    // seconds. Nothing when the path is poisoned (the work is not started), when
    // the work gives nothing, or when the limit passes first; then the path is
    // poisoned and the work is left to finish on its own, its result unread.
    std::optional<std::string> run(const std::string& path, double timeout,
                                   std::function<std::optional<std::string>()> work);

    template <class T>
    std::optional<T> runValue(const std::string& path, double timeout,
                              std::function<std::optional<T>()> work) {
        auto box = std::make_shared<std::optional<T>>();
        bool finished = runGuarded(path, timeout, [box, work = std::move(work)] { *box = work(); });
        if (!finished) return std::nullopt;
        return std::move(*box);
    }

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
    bool runGuarded(const std::string& path, double timeout, std::function<void()> work);
    std::size_t beginRecord(const std::string& path);
    void endRecord(std::size_t slot);
    void writePoisonLocked();

    std::string directory_;
    std::string poisonPath_;
    mutable std::mutex lock_; // guards poison_ and the writing of "poison.txt"
    std::set<std::string> poison_;
    std::mutex slotsLock_;
    std::vector<bool> slotsInUse_;
};

} // namespace tarvello
