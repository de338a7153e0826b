#pragma once
// The meaning database ("semantic.db"): one 8-bit vector per file path, stamped with the
// identifier and length of the embedder that made them, and an in-memory matrix of every
// vector that nearest-file searches score in one pass.
//
// Writers (the index queue) and searches (the search queue) use one store at once. The
// connection is serialized; the matrix is guarded by its own lock and by a change
// counter, so a write that lands while a search loads the matrix is seen by the next one.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;

namespace tarvello {

class SemanticStore {
  public:
    struct Neighbour {
        std::string path;
        float similarity = 0;
        friend bool operator==(const Neighbour&, const Neighbour&) = default;
    };

    // Opens or creates the database (in memory without a path), creates its tables, and
    // deletes every vector when the stored stamp names another embedder or length.
    // Throws IndexError.
    SemanticStore(std::optional<std::string> path, std::string embedderID, std::int64_t dimension);
    ~SemanticStore();
    SemanticStore(const SemanticStore&) = delete;
    SemanticStore& operator=(const SemanticStore&) = delete;

    const std::string& embedderID() const { return embedderID_; }
    std::int64_t dimension() const { return dimension_; }

    // Stores or replaces one file's vector; a vector of the wrong length or one that cannot
    // be normalised is dropped silently. Throws IndexError.
    void upsert(const std::string& path, const std::vector<float>& vector);
    // Deletes one file's vector; errors are ignored.
    void remove(const std::string& path);
    // Deletes every vector; the stamp stays. Throws IndexError.
    void clear();
    // The number of stored vectors; 0 on any error.
    std::int64_t count();
    // Whether a vector is stored for the path; false on any error.
    bool has(const std::string& path);
    // Up to k files at least `minSimilarity` alike, most similar first; equal similarities
    // keep the order of the table. Empty on any problem.
    std::vector<Neighbour> nearest(const std::vector<float>& query, std::int64_t k, float minSimilarity);

    // Called after the matrix was read and before it counts as current; tests use it to
    // land a write at exactly that moment.
    std::function<void()> afterLoadForTesting;

  private:
    void loadCache();
    std::optional<std::string> scalarText(const char* sql);
    void markChanged() { generation_.fetch_add(1, std::memory_order_acq_rel); }

    sqlite3* db_ = nullptr;
    std::string embedderID_;
    std::int64_t dimension_ = 0;

    std::mutex cacheLock_; // guards the matrix and the generation it mirrors
    std::vector<std::string> cachePaths_;
    std::vector<std::int8_t> cacheData_;
    std::optional<std::uint64_t> cacheGeneration_; // nothing: not valid
    std::atomic<std::uint64_t> generation_{0};     // raised by every successful change
};

} // namespace tarvello
