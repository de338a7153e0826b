#pragma once
// The name index's map from a file id to the row of its live entry.
//
// An open-addressing table that stores only row numbers (4 bytes a place); the
// id of a row is read from the index's id column, so the table costs a few bytes
// per name instead of the node of a general hash map.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarvello {

class IdSlotTable {
  public:
    using Ids = std::vector<std::int64_t>;

    // The row holding `id`, or -1.
    std::int32_t find(std::int64_t id, const Ids& ids) const;
    // Adds `id` at `row`; the id must not be present and ids[row] must equal it.
    void insert(std::int64_t id, std::int32_t row, const Ids& ids);
    // Removes `id`; ids[its row] must still hold it. True when it was present.
    bool erase(std::int64_t id, const Ids& ids);

    void clear();
    // Makes room for `count` entries without growing again.
    void reserve(std::size_t count, const Ids& ids);

    std::size_t size() const { return count_; }
    bool contains(std::int64_t id, const Ids& ids) const { return find(id, ids) >= 0; }
    std::size_t memoryBytes() const { return table_.capacity() * sizeof(std::int32_t); }

  private:
    static std::uint64_t mix(std::int64_t id);
    std::size_t home(std::int64_t id) const { return static_cast<std::size_t>(mix(id)) & mask_; }
    void rehash(std::size_t places, const Ids& ids);
    static std::size_t placesFor(std::size_t count);

    std::vector<std::int32_t> table_; // -1 marks an empty place
    std::size_t mask_ = 0;
    std::size_t count_ = 0;
};

} // namespace tarvello
