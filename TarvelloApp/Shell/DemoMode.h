#pragma once
// "--demo PATH": the launcher panel with five fixed sample rows for the query "report",
// pictured after a pause and written as a PNG. Runs inside an existing QApplication (the
// offscreen platform when started from the command line); nothing else of the program starts.

#include "Search/Suggestion.h"
#include "Support/Date.h"

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

namespace tarvello::demo {

// The sample rows, files dated `now`.
std::vector<Suggestion> sampleRows(Date now);

// Shows the panel, waits `pause`, writes the picture and prints "wrote PATH WxH"; prints
// "demo failed" and returns 1 when there is no panel to picture or the picture cannot be
// written. Returns the exit status.
int run(const std::string& path, std::ostream& out,
        std::chrono::milliseconds pause = std::chrono::milliseconds(2000));

} // namespace tarvello::demo
