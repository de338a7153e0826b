#include "Indexing/ExtractionGuard.h"

#include "Platform/Linux/ThreadPriority.h"
#include "Support/FileIO.h"
#include "Support/Text.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace tarvello {
namespace {

constexpr const char* poisonName = "poison.txt";
constexpr int utilityNiceSteps = 4;

// "inflight.txt" or "inflight-<n>.txt" with n ≥ 2.
bool isRecordName(const std::string& name) {
    if (name == "inflight.txt") return true;
    const std::string prefix = "inflight-", suffix = ".txt";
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
        fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return;
    std::size_t done = 0;
    while (done < content.size()) {
        ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

struct Completion {
    std::mutex mutex;
    std::condition_variable signal;
    bool done = false;
};

} // namespace

ExtractionGuard::ExtractionGuard(std::string directory)
    : directory_(std::move(directory)), poisonPath_(directory_ + "/" + poisonName) {
    fileio::createFolders(directory_);

    if (auto data = fileio::readFile(poisonPath_)) {
        std::size_t start = 0;
        while (start <= data->size()) {
            auto end = data->find('\n', start);
            if (end == std::string::npos) end = data->size();
            if (end > start) poison_.insert(decodeLine(data->substr(start, end - start)));
            start = end + 1;
        }
    }

    // Every record left behind belongs to an extraction the program never finished.
    bool added = false;
    std::error_code ec;
    std::vector<std::string> records;
    for (std::filesystem::directory_iterator it(directory_, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (isRecordName(name)) records.push_back(it->path().string());
    }
    for (const auto& record : records) {
        if (auto content = fileio::readFile(record)) {
            std::string path = text::trimWhitespaceAndNewlines(*content);
            if (!path.empty() && poison_.insert(decodeLine(path)).second) added = true;
        }
    }
    if (added) writePoisonLocked();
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
    return poison_;
}

std::optional<std::string> ExtractionGuard::run(const std::string& path, double timeout,
                                                std::function<std::optional<std::string>()> work) {
    return runValue<std::string>(path, timeout, std::move(work));
}

std::string ExtractionGuard::inflightPath(std::size_t slot) const {
    if (slot == 0) return directory_ + "/inflight.txt";
    return directory_ + "/inflight-" + std::to_string(slot + 1) + ".txt";
}

bool ExtractionGuard::runGuarded(const std::string& path, double timeout, std::function<void()> work) {
    if (isPoisoned(path)) return false;
    std::size_t slot = beginRecord(path);

    auto completion = std::make_shared<Completion>();
    try {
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

    bool finished;
    {
        std::unique_lock<std::mutex> wait(completion->mutex);
        auto limit = std::chrono::duration<double>(std::max(timeout, 0.0));
        finished = completion->signal.wait_for(wait, limit, [&] { return completion->done; });
    }
    if (!finished) addPoison(path);
    endRecord(slot);
    return finished;
}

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

void ExtractionGuard::endRecord(std::size_t slot) {
    ::unlink(inflightPath(slot).c_str());
    std::lock_guard<std::mutex> guard(slotsLock_);
    slotsInUse_[slot] = false;
}

void ExtractionGuard::writePoisonLocked() {
    std::string data;
    for (const auto& path : poison_) { // the set keeps them sorted
        if (!data.empty()) data.push_back('\n');
        data += encodeLine(path);
    }
    fileio::writeAtomically(poisonPath_, data, 0600);
}

namespace {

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
    if (line.empty() || line[0] != '%') return line;
    auto hex = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 1; i < line.size(); ++i) {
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
