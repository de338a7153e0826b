#pragma once
// A real index file beside a real folder tree, for the scanner's tests: helpers to
// set modification times, read back what the index holds, count commits, and fail
// or fake what the walk's reader reports.

#include "Index/FileIndex.h"
#include "Index/NameIndex.h"
#include "Indexing/ContentExtractor.h"
#include "Indexing/ScanConfig.h"
#include "Indexing/Scanner.h"
#include "Platform/FolderReader.h"
#include "TarvelloCore/Indexing/TempTree.h"
#include "TarvelloCore/Platform/FakeAppDisplayNames.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fcntl.h>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace tarvello::testing {

// Text for ".txt" files ("words of NAME"), nothing for anything else; counts its calls.
class CountingExtractor final : public ContentExtractor {
  public:
    std::optional<std::string> text(const std::string& path, const std::string& ext,
                                    std::int64_t) const override {
        std::lock_guard hold(lock_);
        read_.push_back(path);
        if (ext != "txt") return std::nullopt;
        return "words of " + path.substr(path.rfind('/') + 1);
    }
    std::vector<std::string> read() const {
        std::lock_guard hold(lock_);
        return read_;
    }
    void clear() {
        std::lock_guard hold(lock_);
        read_.clear();
    }

  private:
    mutable std::mutex lock_;
    mutable std::vector<std::string> read_;
};

// The system reader with failures and fake identities on demand.
class ScriptedReader final : public FolderReader {
  public:
    std::set<std::string> refuse; // open paths that cannot be opened
    // Answers of identity() by call number (0, 1, …) for one path; calls beyond
    // the script, and other paths, ask the system.
    std::map<std::string, std::vector<std::optional<FileIdentity>>> identities;
    std::vector<std::string> identityCalls;

    bool open(const std::string& path, const std::optional<FileIdentity>& expected) override {
        if (refuse.count(path)) {
            inner_->close();
            return false;
        }
        return inner_->open(path, expected);
    }
    Next next(FolderItem& item) override { return inner_->next(item); }
    void close() override { inner_->close(); }
    void finish() override { inner_->finish(); }
    std::optional<FileIdentity> identity(const std::string& path) override {
        const std::size_t call =
            static_cast<std::size_t>(std::count(identityCalls.begin(), identityCalls.end(), path));
        identityCalls.push_back(path);
        auto it = identities.find(path);
        if (it != identities.end() && call < it->second.size()) return it->second[call];
        return inner_->identity(path);
    }

  private:
    std::unique_ptr<FolderReader> inner_ = makeSystemFolderReader();
};

inline void setModified(const std::string& path, double seconds) {
    timespec times[2];
    times[0].tv_sec = static_cast<time_t>(std::floor(seconds));
    times[0].tv_nsec = static_cast<long>((seconds - std::floor(seconds)) * 1e9);
    times[1] = times[0];
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// A real index file outside the scanned tree, with a name index attached.
class ScanFixture : public ::testing::Test {
  protected:
    TempTree disk;
    TempTree data;
    std::unique_ptr<FileIndex> index;
    std::shared_ptr<NameIndex> names;
    CountingExtractor extractor;
    FakeAppDisplayNames displayNames;
    ScriptedReader reader;
    Scanner::Environment environment;

    void SetUp() override {
        index = std::make_unique<FileIndex>(data.path("index.db"));
        names = std::make_shared<NameIndex>();
        index->setNames(names);
        environment.reader = &reader;
        environment.displayNames = &displayNames;
    }

    ScanStats scan(const ScanConfig& config, const Scanner::Progress& progress = {},
                   const Scanner::ShouldCancel& cancel = {}, const Scanner::OnIndexed& indexed = {}) {
        return Scanner::scan(config, *index, extractor, progress, cancel, indexed, environment);
    }

    std::set<std::string> indexedPaths() {
        std::set<std::string> out;
        auto statement = index->prepared("SELECT path FROM files");
        while (statement.step())
            out.insert(statement.text(0));
        return out;
    }
    bool indexed(const std::string& path) { return index->contains(path); }
    std::optional<std::string> kindOf(const std::string& path) {
        auto statement = index->prepared("SELECT kind FROM files WHERE path = ?");
        statement.bind({path});
        std::optional<std::string> kind;
        while (statement.step())
            kind = statement.text(0);
        return kind;
    }
    std::optional<double> storedTime(const std::string& path) {
        auto statement = index->prepared("SELECT mtime FROM files WHERE path = ?");
        statement.bind({path});
        std::optional<double> time;
        while (statement.step())
            time = statement.real(0);
        return time;
    }
    // Rows whose text (or name) in the full-text table holds the word.
    std::int64_t textMatches(const std::string& word, const std::string& column = "content") {
        auto statement = index->prepared("SELECT COUNT(*) FROM fts WHERE fts MATCH ?");
        statement.bind({column + ":" + word});
        std::int64_t n = 0;
        while (statement.step())
            n = statement.integer(0);
        return n;
    }
    bool transactionOpen() { return sqlite3_get_autocommit(index->handle()) == 0; }
};

// Counts the commits made on one connection while it lives.
class CommitCounter {
  public:
    explicit CommitCounter(FileIndex& index) : db_(index.handle()) {
        sqlite3_commit_hook(db_, &CommitCounter::hook, this);
    }
    ~CommitCounter() { sqlite3_commit_hook(db_, nullptr, nullptr); }
    int commits() const { return commits_; }

  private:
    static int hook(void* self) {
        ++static_cast<CommitCounter*>(self)->commits_;
        return 0;
    }
    sqlite3* db_;
    int commits_ = 0;
};

} // namespace tarvello::testing
