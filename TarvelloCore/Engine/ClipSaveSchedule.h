#pragma once
// When the clipboard history is written after a recorded copy: once copies have stopped for a
// quiet while, so that a run of copies costs one write, but never later than a longest wait
// after the oldest copy not yet written, so that copies made in steady succession are written
// all the same and a crash loses at most the copies of that wait.

#include "Support/Date.h"

#include <chrono>
#include <optional>

namespace tarvello {

struct ClipSaveSchedule {
    std::optional<Date> oldestUnsaved; // the first copy the pending save is for
    std::optional<Date> due;           // when the pending save runs

    // The delay of the save that replaces the pending one, for a copy recorded at `now`, and
    // remembers it. A pending save whose time has come is taken as done: the copy starts a
    // new wait.
    std::chrono::milliseconds plan(Date now, std::chrono::milliseconds quiet,
                                   std::chrono::milliseconds longest);
};

} // namespace tarvello
