/*
 * Brackets each extraction between writing and deleting a small record file, so that what a dying
 * program leaves on disk tells the next start what it was reading. The constructor turns leftover
 * records into suspects or poison. After that runGuarded, runReading and Hold share beginRecord
 * and endRecord, and the first two settle their verdict on the path before the record goes. lock_
 * covers the two lists and their files, slotsLock_ the slots and held paths, and no method here
 * holds both at once.
 */
#include "Indexing/ExtractionGuard.h"

#include "Platform/Linux/ThreadPriority.h"
#include "Support/FileIO.h"
#include "Support/Text.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace tarvello {
namespace {

constexpr const char* poisonName = ExtractionGuard::poisonFileName;
constexpr const char* suspectsName = ExtractionGuard::suspectsFileName;
constexpr int utilityNiceSteps = 4;
// How often a waiting caller asks whether it should give up.
constexpr std::chrono::milliseconds stopCheck{50};

// One path per line, as "poison.txt" and "suspects.txt" hold them; empty lines are skipped.
std::set<std::string> readList(const std::string& file);

void writeList(const std::string& file, const std::set<std::string>& paths);

// "inflight.txt" or "inflight-<n>.txt" with n ≥ 2.
bool isRecordName(const std::string& name) {
    if (name == "inflight.txt") return true;
    const std::string prefix = "inflight-", suffix = ".txt";
    // The name must be longer than 9 + 4 = 13 characters, so "inflight-.txt", which has no digit,
    // is refused.
    if (name.size() <= prefix.size() + suffix.size() || name.rfind(prefix, 0) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    for (std::size_t i = prefix.size(); i < name.size() - suffix.size(); ++i)
        if (name[i] < '0' || name[i] > '9') return false;
    return true;
}

// Written directly, without a temporary file: only this extraction writes it.
void writeRecord(const std::string& file, const std::string& content) {
    int fd;
    do {
        // O_TRUNC drops whatever an older record held, O_NOFOLLOW refuses a symbolic link under
        // that name, and 0600 makes a new file readable by its owner only.
        fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    } while (fd < 0 && errno == EINTR);
    // Recording is best effort: when the file cannot be opened, the extraction goes on without a
    // record.
    if (fd < 0) return;
    std::size_t done = 0;
    while (done < content.size()) {
        // A write may take only part of the data, so the loop carries on from `done`; an
        // interrupted call is simply repeated.
        ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

// Shared between the waiting caller and the detached thread through a shared_ptr, so it stays
// alive for the thread even after the caller has given up waiting.
struct Completion {
    std::mutex mutex;
    std::condition_variable signal;
    bool done = false;
};

} // namespace

ExtractionGuard::ExtractionGuard(std::string directory)
    : directory_(std::move(directory)), poisonPath_(directory_ + "/" + poisonName),
      suspectsPath_(directory_ + "/" + suspectsName) {
    fileio::createFolders(directory_);
    // Both lists must be loaded before the records are judged, because the verdict on a path
    // depends on whether it already stands on one of them.
    poison_ = readList(poisonPath_);
    suspects_ = readList(suspectsPath_);

    // Every record left behind belongs to an extraction the program never finished. The
    // program may have been killed for reasons of its own, so a first time only raises
    // suspicion; a document that was being read when a second run died is poisoned.
    bool poisonAdded = false, suspectsChanged = false;
    std::error_code ec;
    std::vector<std::string> records;
    // The records are only collected here and deleted at the very end, so the folder is not
    // changed by this code while it is being walked.
    for (std::filesystem::directory_iterator it(directory_, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (isRecordName(name)) records.push_back(it->path().string());
    }
    // A document may stand in several records (a hold and a reading inside it): one
    // crash counts once.
    std::set<std::string> unfinished;
    for (const auto& record : records) {
        auto content = fileio::readFile(record);
        // An unreadable or empty record blames nobody, but it is still deleted below.
        if (!content) continue;
        const std::string trimmed = text::trimWhitespaceAndNewlines(*content);
        if (!trimmed.empty()) unfinished.insert(decodeLine(trimmed));
    }
    for (const std::string& path : unfinished) {
        if (poison_.count(path)) continue;
        // Say "/a.pdf" was being read when a run died: the next start finds no suspect to erase
        // and adds it. If that run dies on it too, the start after erases the suspect and poisons
        // the path.
        if (suspects_.erase(path)) {
            poison_.insert(path);
            poisonAdded = true;
        } else {
            suspects_.insert(path);
        }
        suspectsChanged = true;
    }
    // Poison is written before the suspects file drops the path, so a stop between the two leaves
    // the path on both lists rather than on neither.
    if (poisonAdded) writePoisonLocked();
    if (suspectsChanged) writeSuspectsLocked();
    for (const auto& record : records)
        ::unlink(record.c_str());
}

bool ExtractionGuard::isPoisoned(const std::string& path) const {
    std::lock_guard<std::mutex> guard(lock_);
    return poison_.count(path) != 0;
}

void ExtractionGuard::addPoison(const std::string& path) {
    std::lock_guard<std::mutex> guard(lock_);
    poison_.insert(path);
    writePoisonLocked();
}

std::set<std::string> ExtractionGuard::poisoned() const {
    std::lock_guard<std::mutex> guard(lock_);
    // Returns a copy made under the lock, so the caller can walk it while other threads change the
    // list.
    return poison_;
}

std::set<std::string> ExtractionGuard::suspects() const {
    std::lock_guard<std::mutex> guard(lock_);
    return suspects_;
}

void ExtractionGuard::clear() {
    std::lock_guard<std::mutex> guard(lock_);
    poison_.clear();
    suspects_.clear();
    ::unlink(poisonPath_.c_str());
    ::unlink(suspectsPath_.c_str());
}

std::set<std::string> ExtractionGuard::poisonedIn(const std::string& directory) {
    // Takes no lock and needs no guard object: the list is replaced atomically, so a reader sees
    // the whole old list or the whole new one.
    return readList(directory + "/" + poisonName);
}

void ExtractionGuard::clearSuspect(const std::string& path) {
    std::lock_guard<std::mutex> guard(lock_);
    // The file is rewritten only when the path really was a suspect, so an ordinary good reading
    // costs no write here.
    if (suspects_.erase(path)) writeSuspectsLocked();
}

void ExtractionGuard::clearSuspectUnlessHeld(const std::string& path) {
    {
        // slotsLock_ is let go before clearSuspect takes lock_, so the two need no fixed order.
        std::lock_guard<std::mutex> guard(slotsLock_);
        if (held_.count(path)) return;
    }
    clearSuspect(path);
}

ExtractionGuard::Hold::Hold(ExtractionGuard& guard, std::string path)
    : guard_(guard), path_(std::move(path)) {
    {
        // The path is marked as held before its record is written, and so before any reading
        // inside the hold can end and clear the suspect.
        std::lock_guard<std::mutex> lock(guard_.slotsLock_);
        guard_.held_.insert(path_);
    }
    slot_ = guard_.beginRecord(path_);
}

ExtractionGuard::Hold::~Hold() {
    release();
}

void ExtractionGuard::Hold::finish() {
    // An empty slot_ means the hold was already let go, so a second call does nothing. The suspect
    // is cleared directly, without the check for holds, since this hold is the one that decides.
    if (!slot_) return;
    release();
    guard_.clearSuspect(path_);
}

void ExtractionGuard::Hold::release() {
    if (!slot_) return;
    guard_.endRecord(*slot_);
    slot_.reset();
    std::lock_guard<std::mutex> lock(guard_.slotsLock_);
    // Erases one entry through its iterator. Erasing by value would remove every equal entry of
    // the multiset and end other holds on the same path too.
    guard_.held_.erase(guard_.held_.find(path_));
}

std::optional<std::string> ExtractionGuard::run(const std::string& path, double timeout,
                                                std::function<std::optional<std::string>()> work,
                                                const std::function<bool()>& stopRequested) {
    return runValue<std::string>(path, timeout, std::move(work), stopRequested);
}

std::optional<std::string> ExtractionGuard::runReading(const std::string& path,
                                                       const std::function<DocumentReading()>& reading) {
    if (isPoisoned(path)) return std::nullopt;
    const std::size_t slot = beginRecord(path);
    DocumentReading outcome;
    try {
        outcome = reading();
    } catch (...) {
        outcome = {std::nullopt, ReadingEnd::abandoned}; // nothing was read: no process could be started
    }
    // The verdict is settled while the record still exists; endRecord comes last. Overrunning and
    // failing poison at once, without a suspect stage, because here the program survived and saw
    // how the reading ended.
    switch (outcome.end) {
    case ReadingEnd::finished:
        clearSuspectUnlessHeld(path);
        break;
    case ReadingEnd::overran:
    case ReadingEnd::failed:
        addPoison(path);
        break;
    case ReadingEnd::abandoned:
        break;
    }
    endRecord(slot);
    return outcome.end == ReadingEnd::finished ? std::move(outcome.text) : std::nullopt;
}

std::string ExtractionGuard::inflightPath(std::size_t slot) const {
    if (slot == 0) return directory_ + "/inflight.txt";
    // Slot 0 has no number and the rest count from 2, so slot 1 gives "inflight-2.txt".
    return directory_ + "/inflight-" + std::to_string(slot + 1) + ".txt";
}

// Runs the work on a detached thread and waits for one of three ends: finished clears a suspect,
// the time limit poisons the path, and a stop request does neither. A thread cannot be killed from
// outside, so after the last two the work may still be running when this returns false.
bool ExtractionGuard::runGuarded(const std::string& path, double timeout, std::function<void()> work,
                                 const std::function<bool()>& stopRequested) {
    if (isPoisoned(path)) return false;
    std::size_t slot = beginRecord(path);

    auto completion = std::make_shared<Completion>();
    try {
        // The thread captures only the shared completion and the work, nothing of the guard, so
        // this function's end does not pull anything from under it.
        std::thread([completion, work = std::move(work)] {
            // Utility priority: as nice as the support library makes its utility queues.
            platform::lowerCurrentThreadPriority(utilityNiceSteps);
            platform::setCurrentThreadName("extraction");
            try {
                work();
            } catch (...) {
                // A failing extraction gives no text; the box stays empty.
            }
            std::lock_guard<std::mutex> guard(completion->mutex);
            completion->done = true;
            completion->signal.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        endRecord(slot); // no thread to run it on: nothing was read
        return false;
    }

    bool finished = false, stopped = false;
    {
        // The clamp turns a negative limit into 0 and keeps the conversion to clock ticks from
        // overflowing: 1e9 seconds are 1e18 nanoseconds, below the 64-bit limit of about 9.2e18.
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                  std::chrono::duration<double>(std::clamp(timeout, 0.0, 1e9)));
        std::unique_lock<std::mutex> wait(completion->mutex);
        // With a stop callback and a limit of 120 ms, the waits end at about 50, 100 and 120 ms.
        // The deadline is tested before the callback is asked, so work that has passed its limit
        // is poisoned even if a stop is wanted by then.
        while (!finished && !stopped) {
            const auto until =
                stopRequested ? std::min(deadline, std::chrono::steady_clock::now() + stopCheck) : deadline;
            finished = completion->signal.wait_until(wait, until, [&] { return completion->done; });
            if (finished || std::chrono::steady_clock::now() >= deadline) break;
            stopped = stopRequested && stopRequested();
        }
    }
    if (finished)
        clearSuspectUnlessHeld(path);
    else if (!stopped)
        addPoison(path);
    // The record goes even if the work still runs: after a timeout the path is already poisoned,
    // and after a stop it must not be blamed at the next start.
    endRecord(slot);
    return finished;
}

// Takes the lowest free slot: with 0 and 1 busy the next is 2, and once 0 is free it is used
// again. The slot is reserved under the lock, so the file can be written outside it without two
// extractions sharing a name.
std::size_t ExtractionGuard::beginRecord(const std::string& path) {
    std::size_t slot;
    {
        std::lock_guard<std::mutex> guard(slotsLock_);
        slot = 0;
        while (slot < slotsInUse_.size() && slotsInUse_[slot])
            ++slot;
        if (slot == slotsInUse_.size())
            slotsInUse_.push_back(true);
        else
            slotsInUse_[slot] = true;
    }
    writeRecord(inflightPath(slot), encodeRecord(path));
    return slot;
}

// The file is deleted before the slot is freed. The other way round, a new extraction could take
// the slot and write its record, only to have it deleted here.
void ExtractionGuard::endRecord(std::size_t slot) {
    ::unlink(inflightPath(slot).c_str());
    std::lock_guard<std::mutex> guard(slotsLock_);
    slotsInUse_[slot] = false;
}

// Expects lock_ to be held, except in the constructor, where no other thread can reach the object
// yet.
void ExtractionGuard::writePoisonLocked() {
    writeList(poisonPath_, poison_);
}

void ExtractionGuard::writeSuspectsLocked() {
    // With no suspects left the file is removed rather than written empty; a missing file reads
    // back as an empty list.
    if (suspects_.empty())
        ::unlink(suspectsPath_.c_str());
    else
        writeList(suspectsPath_, suspects_);
}

namespace {

std::set<std::string> readList(const std::string& file) {
    std::set<std::string> paths;
    // Reading is limited to 64 MiB.
    auto data = fileio::readRegularFileStart(file, std::size_t(64) << 20);
    if (!data) return paths;
    std::size_t start = 0;
    while (start <= data->size()) {
        auto end = data->find('\n', start);
        if (end == std::string::npos) end = data->size();
        // Skipping empty lines loses no path, because an empty path is stored as "%".
        if (end > start) paths.insert(ExtractionGuard::decodeLine(data->substr(start, end - start)));
        start = end + 1;
    }
    return paths;
}

void writeList(const std::string& file, const std::set<std::string>& paths) {
    std::string data;
    for (const auto& path : paths) { // the set keeps them sorted
        if (!data.empty()) data.push_back('\n');
        data += ExtractionGuard::encodeLine(path);
    }
    fileio::writeAtomically(file, data, 0600);
}

// The leading "%" marks the whole line as encoded: "/a b" becomes "%/a%20b". Bytes are taken as
// unsigned so that those from 0x80 up give a valid index into the digits; 0xC3 becomes "%C3".
std::string percentEncoded(const std::string& path) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out = "%";
    for (unsigned char c : path) {
        if (c > 0x20 && c < 0x7F && c != '%') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 0xF]);
        }
    }
    return out;
}

// Spaces and bytes from 0x80 up may stand as they are, so names in UTF-8 stay readable in the
// lists.
bool standsOnALine(const std::string& path) {
    if (path.empty() || path[0] == '%') return false;
    for (unsigned char c : path)
        if (c < 0x20 || c == 0x7F) return false;
    return true;
}

} // namespace

std::string ExtractionGuard::encodeLine(const std::string& path) {
    return standsOnALine(path) ? path : percentEncoded(path);
}

std::string ExtractionGuard::encodeRecord(const std::string& path) {
    // A record is read back trimmed, so white space at its ends must not stand as written.
    return standsOnALine(path) && text::trimWhitespaceAndNewlines(path) == path ? path : percentEncoded(path);
}

std::string ExtractionGuard::decodeLine(const std::string& line) {
    // Only a leading "%" means encoded, so a plain "/a%20b" comes back unchanged.
    if (line.empty() || line[0] != '%') return line;
    auto hex = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 1; i < line.size(); ++i) {
        // An escape that is cut short or not hexadecimal is kept as written: "%a%4" gives "a%4".
        if (line[i] == '%' && i + 2 < line.size() && hex(line[i + 1]) >= 0 && hex(line[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex(line[i + 1]) * 16 + hex(line[i + 2])));
            i += 2;
        } else {
            out.push_back(line[i]);
        }
    }
    return out;
}

} // namespace tarvello
