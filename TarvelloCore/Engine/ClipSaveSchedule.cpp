/*
 * Turns the time of a copy into the wait before its save, keeping the state between calls.
 */
#include "Engine/ClipSaveSchedule.h"

#include <algorithm>
#include <cmath>

namespace tarvello {

std::chrono::milliseconds ClipSaveSchedule::plan(Date now, std::chrono::milliseconds quiet,
                                                 std::chrono::milliseconds longest) {
    if (!due || !oldestUnsaved || now >= *due) oldestUnsaved = now;
    const double quietSeconds = std::chrono::duration<double>(quiet).count();
    const double left =
        oldestUnsaved->adding(std::chrono::duration<double>(longest).count()).secondsSince(now);
    // With quiet 2 s and longest 10 s, a copy 9 s into an unbroken run waits 1 s, not 2.
    const double delay = std::clamp(left, 0.0, quietSeconds);
    due = now.adding(delay);
    return std::chrono::milliseconds(std::llround(delay * 1000));
}

} // namespace tarvello
