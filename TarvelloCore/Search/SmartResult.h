#pragma once
// The answer of a loosened file search: the hits, the spelling corrections made
// and whether some hits come from a loosened form of the query.

#include "Index/Hit.h"

#include <map>
#include <string>
#include <vector>

namespace tarvello {

struct SmartResult {
    std::vector<Hit> hits;                        // best first, never more than the limit asked for
    std::map<std::string, std::string> corrected; // query word as typed → the word that replaced it
    bool relaxed = false;                         // some hits come from a loosened query

    friend bool operator==(const SmartResult&, const SmartResult&) = default;
};

} // namespace tarvello
