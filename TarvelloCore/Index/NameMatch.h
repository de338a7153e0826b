#pragma once
// One match of the name index: a file id and its score.

#include <cstdint>

namespace tarvello {

struct NameMatch {
    std::int64_t id = 0;
    double score = 0;

    friend bool operator==(const NameMatch&, const NameMatch&) = default;
};

} // namespace tarvello
