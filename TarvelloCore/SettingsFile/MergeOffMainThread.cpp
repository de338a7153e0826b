#include "SettingsFile/MergeOffMainThread.h"

#include "Search/MainExecutor.h"

#include <variant>

namespace tarvello::SettingsFile {

namespace {

// What the merge threw, or its result.
using Outcome = std::variant<std::exception_ptr, Result>;

// Runs the step once the record may be read and replaced.
void whenReady(const MergeJob& job, std::function<void()> step) {
    if (job.whenReady)
        job.whenReady(std::move(step));
    else
        step();
}

void start(const std::shared_ptr<const MergeJob>& job);

// Applies what the merge of `into` gave, or merges again when the record changed meanwhile.
void apply(const std::shared_ptr<const MergeJob>& job, const TarvelloSettings& into, Outcome& outcome,
           std::shared_ptr<void> prepared) {
    const TarvelloSettings* now = job->current();
    if (!now) return;
    if (const auto* error = std::get_if<std::exception_ptr>(&outcome)) {
        job->failed(*error);
        return;
    }
    if (!(*now == into)) {
        start(job);
        return;
    }
    if (job->prepare)
        job->applyPrepared(std::move(std::get<Result>(outcome)), std::move(prepared));
    else
        job->apply(std::move(std::get<Result>(outcome)));
}

// Merges into the record in force now, off the main thread, then applies the result.
void mergeNow(const std::shared_ptr<const MergeJob>& job) {
    const TarvelloSettings* now = job->current();
    if (!now) return;
    auto into = std::make_shared<const TarvelloSettings>(*now);
    job->background([job, into] {
        auto outcome = std::make_shared<Outcome>();
        std::shared_ptr<void> prepared;
        try {
            *outcome = job->merge(*into);
            if (job->prepare) prepared = job->prepare(std::get<Result>(*outcome));
        } catch (...) {
            *outcome = std::current_exception();
        }
        job->main->post([job, into, outcome, prepared = std::move(prepared)] {
            whenReady(*job, [job, into, outcome, prepared] { apply(job, *into, *outcome, prepared); });
        });
    });
}

void start(const std::shared_ptr<const MergeJob>& job) {
    whenReady(*job, [job] { mergeNow(job); });
}

} // namespace

void mergeOffMainThread(MergeJob job) {
    start(std::make_shared<const MergeJob>(std::move(job)));
}

} // namespace tarvello::SettingsFile
