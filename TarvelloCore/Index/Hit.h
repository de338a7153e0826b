#pragma once
// One ranked file result.

#include "Index/FileRecord.h"

namespace tarvello {

struct Hit {
    FileRecord record;
    double score = 0;          // higher is better
    bool matchedName = false;  // a query term matched the name

    // A NaN score is never equal (plain double comparison).
    friend bool operator==(const Hit&, const Hit&) = default;
};

} // namespace tarvello
