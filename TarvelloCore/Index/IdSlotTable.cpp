#include "Index/IdSlotTable.h"

#include <cassert>

namespace tarvello {

namespace {
constexpr std::int32_t kEmpty = -1;
} // namespace

std::uint64_t IdSlotTable::mix(std::int64_t id) {
    // Row ids grow one by one, so consecutive ids take consecutive places (few cache
    // misses while loading); the higher bits are folded in so that ids with a
    // common stride still spread over the table.
    const auto z = static_cast<std::uint64_t>(id);
    return z ^ (z >> 17) ^ (z >> 37);
}

std::size_t IdSlotTable::placesFor(std::size_t count) {
    // At most seven eighths full.
    std::size_t places = 16;
    while (places - places / 8 < count)
        places *= 2;
    return places;
}

std::int32_t IdSlotTable::find(std::int64_t id, const Ids& ids) const {
    if (count_ == 0) return kEmpty;
    for (std::size_t i = home(id);; i = (i + 1) & mask_) {
        std::int32_t row = table_[i];
        if (row == kEmpty) return kEmpty;
        if (ids[static_cast<std::size_t>(row)] == id) return row;
    }
}

void IdSlotTable::insert(std::int64_t id, std::int32_t row, const Ids& ids) {
    assert(find(id, ids) < 0);
    if (table_.empty()) {
        rehash(16, ids);
    } else if (count_ + 1 > table_.size() - table_.size() / 8) {
        rehash(table_.size() * 2, ids);
    }
    std::size_t i = home(id);
    while (table_[i] != kEmpty)
        i = (i + 1) & mask_;
    table_[i] = row;
    ++count_;
}

bool IdSlotTable::erase(std::int64_t id, const Ids& ids) {
    if (count_ == 0) return false;
    std::size_t i = home(id);
    for (;; i = (i + 1) & mask_) {
        std::int32_t row = table_[i];
        if (row == kEmpty) return false;
        if (ids[static_cast<std::size_t>(row)] == id) break;
    }
    // Backward-shift deletion: pull later members of the probe run into the gap
    // unless their home lies cyclically between the gap and their place.
    std::size_t j = i;
    for (;;) {
        j = (j + 1) & mask_;
        std::int32_t row = table_[j];
        if (row == kEmpty) break;
        std::size_t k = home(ids[static_cast<std::size_t>(row)]);
        bool stays = (i <= j) ? (i < k && k <= j) : (i < k || k <= j);
        if (stays) continue;
        table_[i] = row;
        i = j;
    }
    table_[i] = kEmpty;
    --count_;
    return true;
}

void IdSlotTable::clear() {
    std::vector<std::int32_t>().swap(table_);
    mask_ = 0;
    count_ = 0;
}

void IdSlotTable::reserve(std::size_t count, const Ids& ids) {
    std::size_t places = placesFor(count);
    if (places > table_.size()) rehash(places, ids);
}

void IdSlotTable::rehash(std::size_t places, const Ids& ids) {
    std::vector<std::int32_t> old;
    old.swap(table_);
    table_.assign(places, kEmpty);
    mask_ = places - 1;
    for (std::int32_t row : old) {
        if (row == kEmpty) continue;
        std::size_t i = home(ids[static_cast<std::size_t>(row)]);
        while (table_[i] != kEmpty)
            i = (i + 1) & mask_;
        table_[i] = row;
    }
}

} // namespace tarvello
