#pragma once
// What the per-query pipeline and the status line need of whole-file meaning search: the
// sentence embedding of the query, the nearest stored files and their fusion with the
// ordinary hits; and, for the scans, storing the vector of each file just indexed. The
// engine holds one only while meaning search is open; when it is closed the pipeline's
// meaning step adds nothing.

#include "Index/FileRecord.h"
#include "Index/Hit.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvello {

class MeaningSearch {
  public:
    using Neighbour = std::pair<std::string, double>; // path, similarity
    using Lookup = std::function<std::optional<FileRecord>(const std::string& path)>;

    virtual ~MeaningSearch() = default;
    // Deletes every stored file vector; throws IndexError on a database error.
    virtual void clear() {}
    // Whether a vector is stored for the path; false on any error.
    virtual bool has(const std::string& /*path*/) { return false; }
    // Embeds and stores the vector of a file just indexed, when its kind and text call for
    // one. Throws IndexError on a database error.
    virtual void store(const FileRecord& /*record*/, const std::optional<std::string>& /*content*/) {}
    // The number of stored file vectors; 0 on any error.
    virtual std::int64_t count() = 0;
    // The query's vector, or nothing when the text cannot be embedded.
    virtual std::optional<std::vector<float>> embed(std::string_view text) = 0;
    // Up to k nearest files, best first, those below the minimum left out.
    virtual std::vector<Neighbour> nearest(const std::vector<float>& vector, int k, double minSimilarity) = 0;
    // The lexical hits and the neighbours fused by rank, at most `limit`; a path found only
    // by meaning becomes a hit through `lookup` (dropped when it gives nothing).
    virtual std::vector<Hit> fuse(const std::vector<Hit>& lexical, const std::vector<Neighbour>& semantic,
                                  const Lookup& lookup, int limit, double semanticWeight,
                                  double minSimilarity) = 0;
};

} // namespace tarvello
