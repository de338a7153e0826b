#pragma once
// One quick answer: what its row shows and what Return copies.

#include <string>

namespace tarvello {

struct QuickTool {
    std::string title;
    std::string subtitle;
    std::string copy;    // what Return puts on the clipboard; empty when there is nothing to copy
    bool secret = false; // copy it concealed from clipboard managers (generated passwords only)

    friend bool operator==(const QuickTool&, const QuickTool&) = default;
};

} // namespace tarvello
