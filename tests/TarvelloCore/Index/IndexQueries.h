#pragma once
// Figures read from an index in tests.

#include "Index/FileIndex.h"

#include <cstdint>
#include <string>

namespace tarvello::testing {

// The first column of the last row of `sql`, or -1 when it gives no row.
inline std::int64_t integerOf(FileIndex& index, const std::string& sql) {
    auto statement = index.prepared(sql);
    std::int64_t value = -1;
    while (statement.step())
        value = statement.integer(0);
    return value;
}

} // namespace tarvello::testing
