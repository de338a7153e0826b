#pragma once
// An immutable snapshot of one model's passage vectors in memory, with the search for
// the passages nearest to a question's vector. The rows stay 8-bit (one byte per
// component and one scale per row); a search widens them to floats a block at a time
// into a buffer of its own, so any number of searches may share one snapshot.

#include <cstdint>
#include <span>
#include <vector>

namespace tarvello {

class DenseIndex final {
  public:
    // Rows converted to floats and scored per matrix-vector product.
    static constexpr std::int64_t blockRows = 4096;

    struct Neighbour {
        std::int64_t chunkID = 0;
        float score = 0; // the dot product of the query with the stored vector
        friend bool operator==(const Neighbour&, const Neighbour&) = default;
    };

    // `matrix` holds ids.size() × dimension values row after row and `scales` one value
    // per row; anything else throws std::invalid_argument. `ids` ascend.
    DenseIndex(std::vector<std::int64_t> ids, std::vector<float> scales, std::vector<std::int8_t> matrix,
               std::int64_t dimension);

    std::int64_t dimension() const { return dimension_; }
    std::int64_t count() const { return static_cast<std::int64_t>(ids_.size()); }
    const std::vector<std::int64_t>& ids() const { return ids_; }
    const std::vector<float>& scales() const { return scales_; }
    const std::vector<std::int8_t>& matrix() const { return matrix_; }
    // Bytes held by the rows, their scales and identifiers.
    std::int64_t memoryBytes() const;

    // Up to k rows, best score first and equal scores by smaller identifier. Empty when
    // k < 1, the snapshot has no rows or the query's length is not `dimension`. Rows
    // whose score is not a number are left out.
    std::vector<Neighbour> nearest(std::span<const float> query, std::int64_t k) const;

  private:
    std::int64_t dimension_;
    std::vector<std::int64_t> ids_;
    std::vector<float> scales_;
    std::vector<std::int8_t> matrix_;
};

} // namespace tarvello
