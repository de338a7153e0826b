#pragma once
// One quick-tool answer (a UUID, a digest, a converted time, a generated password…).

#include <string>

namespace tarvello {

struct QuickTool {
    std::string title;    // what the row shows
    std::string subtitle; // the line under it
    std::string copy;     // what Return puts on the clipboard; empty when there is nothing to copy
    bool secret = false;  // copy it concealed (generated passwords only)

    friend bool operator==(const QuickTool&, const QuickTool&) = default;
};

} // namespace tarvello
