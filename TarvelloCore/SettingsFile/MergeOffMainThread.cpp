#include "SettingsFile/MergeOffMainThread.h"

#include "Search/MainExecutor.h"

#include <variant>

namespace tarvello::SettingsFile {

namespace {

void start(const std::shared_ptr<const MergeJob>& job) {
    const TarvelloSettings* now = job->current();
    if (!now) return;
    auto into = std::make_shared<const TarvelloSettings>(*now);
    job->background([job, into] {
        // What the merge threw, or its result.
        auto outcome = std::make_shared<std::variant<std::exception_ptr, Result>>();
        std::shared_ptr<void> prepared;
        try {
            *outcome = job->merge(*into);
            if (job->prepare) prepared = job->prepare(std::get<Result>(*outcome));
        } catch (...) {
            *outcome = std::current_exception();
        }
        job->main->post([job, into, outcome, prepared = std::move(prepared)]() mutable {
            const TarvelloSettings* now = job->current();
            if (!now) return;
            if (const auto* error = std::get_if<std::exception_ptr>(outcome.get())) {
                job->failed(*error);
                return;
            }
            if (!(*now == *into)) {
                start(job);
                return;
            }
            if (job->prepare)
                job->applyPrepared(std::move(std::get<Result>(*outcome)), std::move(prepared));
            else
                job->apply(std::move(std::get<Result>(*outcome)));
        });
    });
}

} // namespace

void mergeOffMainThread(MergeJob job) {
    start(std::make_shared<const MergeJob>(std::move(job)));
}

} // namespace tarvello::SettingsFile
