#include "Passages/DenseIndex.h"

#include "Support/Concurrency.h"

#include <cblas.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace tarvello {
namespace {

// The best k rows seen so far, kept in order without ever sorting all scores: a row
// that does not beat the last kept one is rejected with one comparison.
class BestList {
  public:
    explicit BestList(std::size_t k) : k_(k) { entries_.reserve(k + 1); }

    void offer(std::int64_t id, float score) {
        if (std::isnan(score)) return;
        // Rows arrive by ascending identifier, so on an equal score the kept row wins.
        if (entries_.size() == k_ && threshold_ >= score) return;
        auto at = std::upper_bound(entries_.begin(), entries_.end(), DenseIndex::Neighbour{id, score},
                                   [](const DenseIndex::Neighbour& a, const DenseIndex::Neighbour& b) {
                                       return a.score != b.score ? a.score > b.score : a.chunkID < b.chunkID;
                                   });
        entries_.insert(at, {id, score});
        if (entries_.size() > k_) entries_.pop_back();
        if (entries_.size() == k_) threshold_ = entries_.back().score;
    }

    std::vector<DenseIndex::Neighbour> take() { return std::move(entries_); }
    const std::vector<DenseIndex::Neighbour>& entries() const { return entries_; }

  private:
    std::size_t k_;
    float threshold_ = -std::numeric_limits<float>::infinity();
    std::vector<DenseIndex::Neighbour> entries_;
};

} // namespace

DenseIndex::DenseIndex(std::vector<std::int64_t> ids, std::vector<float> scales,
                       std::vector<std::int8_t> matrix, std::int64_t dimension)
    : dimension_(dimension), ids_(std::move(ids)), scales_(std::move(scales)), matrix_(std::move(matrix)) {
    if (dimension_ < 0 || scales_.size() != ids_.size() ||
        matrix_.size() != ids_.size() * static_cast<std::size_t>(dimension_))
        throw std::invalid_argument("DenseIndex: matrix, scales and ids disagree");
}

std::int64_t DenseIndex::memoryBytes() const {
    return static_cast<std::int64_t>(matrix_.capacity() + scales_.capacity() * sizeof(float) +
                                     ids_.capacity() * sizeof(std::int64_t));
}

std::vector<DenseIndex::Neighbour> DenseIndex::nearest(std::span<const float> query, std::int64_t k) const {
    if (k < 1 || ids_.empty() || dimension_ < 1 || static_cast<std::int64_t>(query.size()) != dimension_)
        return {};
    const auto rows = static_cast<std::int64_t>(ids_.size());
    const auto d = static_cast<std::size_t>(dimension_);
    const auto keep = static_cast<std::size_t>(std::min(k, rows));
    const std::int64_t blocks = (rows + blockRows - 1) / blockRows;

    // Blocks are shared out in runs over the processors; each run keeps its own best
    // list, and the lists are merged by the same order, so the answer is the one a
    // single walk over all rows gives.
    ThreadPool& pool = ThreadPool::shared();
    const auto runs =
        static_cast<std::size_t>(std::min<std::int64_t>(blocks, static_cast<std::int64_t>(pool.size()) + 1));
    std::vector<BestList> lists(runs, BestList(keep));
    const auto walk = [&](std::size_t run) {
        const std::int64_t firstBlock =
            blocks * static_cast<std::int64_t>(run) / static_cast<std::int64_t>(runs);
        const std::int64_t endBlock =
            blocks * static_cast<std::int64_t>(run + 1) / static_cast<std::int64_t>(runs);
        const std::int64_t bufferRows = std::min(rows, blockRows);
        std::vector<float> block(static_cast<std::size_t>(bufferRows) * d);
        std::vector<float> products(static_cast<std::size_t>(bufferRows));
        for (std::int64_t b = firstBlock; b < endBlock; ++b) {
            const std::int64_t first = b * blockRows;
            const std::int64_t n = std::min(blockRows, rows - first);
            const std::int8_t* source = matrix_.data() + static_cast<std::size_t>(first) * d;
            const std::size_t values = static_cast<std::size_t>(n) * d;
            for (std::size_t i = 0; i < values; ++i)
                block[i] = static_cast<float>(source[i]);
            cblas_sgemv(CblasRowMajor, CblasNoTrans, static_cast<int>(n), static_cast<int>(d), 1.0f,
                        block.data(), static_cast<int>(d), query.data(), 1, 0.0f, products.data(), 1);
            for (std::int64_t r = 0; r < n; ++r) {
                const auto row = static_cast<std::size_t>(first + r);
                lists[run].offer(ids_[row], products[static_cast<std::size_t>(r)] * scales_[row]);
            }
        }
    };
    if (runs == 1)
        walk(0);
    else
        pool.parallelFor(runs, walk);
    if (runs == 1) return lists[0].take();
    // Runs hold ascending identifier ranges, so offering them in run order keeps the
    // rule that an equal score goes to the smaller identifier.
    BestList merged(keep);
    for (const BestList& list : lists)
        for (const Neighbour& entry : list.entries())
            merged.offer(entry.chunkID, entry.score);
    return merged.take();
}

} // namespace tarvello
