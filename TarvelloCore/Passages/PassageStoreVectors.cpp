// The passage store's vectors: storing, counting and clearing them, and the cached
// in-memory snapshot that hybrid search reads.
#include "Passages/PassageChanges.h"
#include "Passages/PassageStore.h"
#include "Passages/VectorQuantizer.h"

#include <cstring>

namespace tarvello {

// The counts matter as well as the clearing: a denseSnapshot call already under way can put its
// snapshot into the cache after the clear, but it carries the count read earlier, so a later call
// finds a mismatch and rebuilds.
void PassageStore::changingPassages(const std::function<void()>& write) {
    {
        // The inner block gives the lock back before the write starts; a denseSnapshot call on
        // this store would otherwise wait for the whole write.
        const std::lock_guard guard(denseLock_);
        denseCache_.clear();
    }
    changes_->passagesChanged();
    try {
        write();
    } catch (...) {
        // A write that threw is counted too, so both ways out leave the same mark.
        changes_->passagesChanged();
        throw;
    }
    changes_->passagesChanged();
}

std::optional<std::int64_t> PassageStore::dataVersion() {
    try {
        return scalarInt("PRAGMA data_version");
    } catch (const PassageError&) {
        return std::nullopt;
    }
}

std::vector<PassageStore::PendingChunk> PassageStore::chunksWithoutVectors(const std::string& modelID,
                                                                           std::int64_t limit) {
    std::vector<PendingChunk> out;
    try {
        // The model is tested in the join, not in WHERE: a vector of another model then fails to
        // join, v.chunk_id stays NULL and the passage is listed. SQLite reads a negative LIMIT as
        // no limit, so the limit is raised to 0 at least.
        rows("SELECT c.id, t.content FROM chunk c JOIN chunk_fts t ON t.rowid = c.id\n"
             "LEFT JOIN vec v ON v.chunk_id = c.id AND v.model = ? WHERE v.chunk_id IS NULL ORDER BY c.id "
             "LIMIT ?",
             {modelID, std::max<std::int64_t>(limit, 0)}, [&](const Row& row) {
                 out.push_back({row.integer(0), row.text(1)});
             });
    } catch (const PassageError&) {
        return {};
    }
    return out;
}

void PassageStore::storeVectors(const std::string& modelID, const std::vector<ChunkVector>& vectors) {
    // With nothing to add, no count moves, so a cached snapshot is not marked incomplete for no
    // reason.
    if (vectors.empty()) return;
    // Adding vectors reuses no passage identifier, so snapshots stay valid for what they
    // hold; they are counted as incomplete, not emptied (see denseSnapshot).
    changes_->vectorsAdded();
    try {
        transaction([&] {
            for (const ChunkVector& entry : vectors) {
                const auto quantized = VectorQuantizer::quantize(entry.vector);
                // The quantized values are copied bit for bit, and buildSnapshot copies them back
                // into signed bytes the same way.
                std::vector<std::uint8_t> bytes(quantized.bytes.size());
                if (!bytes.empty()) std::memcpy(bytes.data(), quantized.bytes.data(), bytes.size());
                // The identifier is selected from chunk, so for a passage that is gone the SELECT
                // yields no row and the statement succeeds without inserting.
                run("INSERT OR REPLACE INTO vec(chunk_id, model, scale, v) SELECT id, ?, ?, ? FROM chunk "
                    "WHERE id = ?",
                    {modelID, static_cast<double>(quantized.scale), std::move(bytes), entry.id});
            }
        });
    } catch (...) {
        changes_->vectorsAdded();
        throw;
    }
    // A snapshot built while the transaction was open may lack its rows; this second count keeps
    // it from passing for complete.
    changes_->vectorsAdded();
}

std::int64_t PassageStore::vectorCount(const std::string& modelID) {
    try {
        // COUNT(*) yields one row even for an empty table, so the fallback to 0 is for a query
        // that ended without its row.
        return scalarInt("SELECT COUNT(*) FROM vec WHERE model = ?", {modelID}).value_or(0);
    } catch (const PassageError&) {
        return 0;
    }
}

// Deleting is not counted like adding: under vectorsAdded alone, denseSnapshot could go on serving
// the deleted vectors until the refresh interval had passed.
void PassageStore::clearVectors() {
    changingPassages([&] { run("DELETE FROM vec"); });
}

std::shared_ptr<const DenseIndex> PassageStore::denseSnapshot(const std::string& modelID) {
    // The file's state is read before the lock (no statement runs under it) and before
    // the rows, so a change that lands while the rows are read shows at the next call.
    const std::uint64_t passages = changes_->passages();
    const std::uint64_t vectors = changes_->vectors();
    const std::optional<std::int64_t> version = dataVersion();
    const auto now = clock_();
    {
        const std::lock_guard guard(denseLock_);
        auto it = denseCache_.find(modelID);
        if (it != denseCache_.end()) {
            const CachedSnapshot& cached = it->second;
            // With a refresh interval of 30 s, a snapshot whose vector count has moved is returned
            // at 29 s of age and rebuilt at 30 s.
            if (cached.passages == passages) {
                // Only vectors were added: what the snapshot holds is still right.
                if (cached.vectors != vectors && now - cached.takenAt < snapshotRefreshInterval)
                    return cached.index;
                // Same counts but another commit: a writer this process does not count.
                if (cached.vectors == vectors && version && cached.dataVersion == version)
                    return cached.index;
            }
        }
    }
    // Built without the lock, so two calls that both miss may each build one; the last to store it
    // stays in the cache.
    auto index = buildSnapshot(modelID);
    const std::lock_guard guard(denseLock_);
    if (!index) {
        denseCache_.erase(modelID);
        return nullptr;
    }
    denseCache_[modelID] = CachedSnapshot{index, passages, vectors, version, now};
    return index;
}

// Row i of the result is ids[i], scales[i] and the `dimension` bytes of matrix from i * dimension
// on, so all three must grow together.
std::shared_ptr<const DenseIndex> PassageStore::buildSnapshot(const std::string& modelID) {
    std::vector<std::int64_t> ids;
    std::vector<float> scales;
    std::vector<std::int8_t> matrix;
    std::size_t dimension = 0;
    // Used only to reserve memory; the table may change before the rows are read, and the vectors
    // still grow as needed.
    const std::int64_t expected = vectorCount(modelID);
    try {
        rows("SELECT chunk_id, scale, v FROM vec WHERE model = ? ORDER BY chunk_id", {modelID},
             [&](const Row& row) {
                 const auto bytes = row.blobBytes(2);
                 if (bytes.empty()) return;
                 if (dimension == 0) {
                     dimension = bytes.size();
                     if (expected > 0) {
                         ids.reserve(static_cast<std::size_t>(expected));
                         scales.reserve(static_cast<std::size_t>(expected));
                         matrix.reserve(static_cast<std::size_t>(expected) * dimension);
                     }
                 }
                 // The matrix keeps no offset per row: one row of 3 bytes among rows of 4 would
                 // shift every vector after it.
                 if (bytes.size() != dimension) return;
                 ids.push_back(row.integer(0));
                 scales.push_back(static_cast<float>(row.real(1)));
                 const std::size_t at = matrix.size();
                 matrix.resize(at + dimension);
                 std::memcpy(matrix.data() + at, bytes.data(), dimension);
             });
    } catch (const PassageError&) {
        return nullptr;
    }
    if (ids.empty()) return nullptr;
    return std::make_shared<const DenseIndex>(std::move(ids), std::move(scales), std::move(matrix),
                                              static_cast<std::int64_t>(dimension));
}

} // namespace tarvello
