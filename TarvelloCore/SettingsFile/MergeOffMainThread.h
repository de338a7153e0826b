#pragma once
// An import merged off the main thread. The file is merged into a copy of the record as it
// was when the merge began; back on the main thread the result is applied only when the
// record still equals that copy. When it changed meanwhile (an edit in the settings window,
// another import), the merge runs again on the record of then, so no change is lost and
// the main thread only copies, compares and applies. What applying needs beyond the result
// (such as its encoding for saving) is made ready off the main thread as well.

#include "SettingsFile/SettingsFile.h"

#include <exception>
#include <functional>
#include <memory>

namespace tarvello {

class MainExecutor;

namespace SettingsFile {

struct MergeJob {
    // Runs work off the main thread.
    std::function<void(std::function<void()>)> background;
    std::shared_ptr<MainExecutor> main;
    // The record now; null when the importer is gone, which ends the job. Main thread.
    std::function<const TarvelloSettings*()> current;
    // Optional: runs the step given on the main thread once the record may be read and replaced
    // (at once, or later, as after another import being saved), never holding the thread until
    // then. The record is read and the result applied only in such a step.
    std::function<void(std::function<void()>)> whenReady;
    // Merges the file into the record given; may throw. Runs off the main thread, once or
    // more, one run after another.
    std::function<Result(const TarvelloSettings& into)> merge;
    // Main thread: the result, or what the merge threw.
    std::function<void(Result)> apply;
    // Optional, in place of apply: prepare makes ready off the main thread, after each merge,
    // what is needed to keep the result (may throw); applyPrepared gets both on the main thread.
    std::function<std::shared_ptr<void>(const Result&)> prepare;
    std::function<void(Result, std::shared_ptr<void> prepared)> applyPrepared;
    std::function<void(std::exception_ptr)> failed;
};

// Starts the job; call on the main thread.
void mergeOffMainThread(MergeJob job);

} // namespace SettingsFile
} // namespace tarvello
