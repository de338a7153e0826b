#pragma once
// Runs the panel's search jobs so that only the newest one shows its result. Jobs run one at
// a time on a serial queue; a job that became stale before it started is skipped, and the
// result of one that became stale while it ran is dropped. The job of a blank query runs at
// once on the calling thread instead, so clearing the field shows its rows before the
// submission returns; such a job must take no lock a background job may hold.
//
// submit(), cancel() and isPending() are called on the main thread; deliveries run there.

#include "Search/MainExecutor.h"
#include "Support/Concurrency.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

namespace tarvello {

namespace asyncsearch {
// True when the new text is empty once spaces, tabs and the other space separators are
// trimmed from both ends (line breaks are kept). The previous text does not matter.
bool isInstant(std::string_view previous, std::string_view next);
} // namespace asyncsearch

template <typename Result> class AsyncSearcher {
  public:
    using Job = std::function<Result()>;
    using Delivery = std::function<void(Result)>;

    // `queue` runs the jobs; `main` carries results back to the main thread.
    AsyncSearcher(std::shared_ptr<SerialQueue> queue, std::shared_ptr<MainExecutor> main)
        : queue_(std::move(queue)), main_(std::move(main)), state_(std::make_shared<State>()) {}

    static bool isInstant(std::string_view previous, std::string_view next) {
        return asyncsearch::isInstant(previous, next);
    }

    // A job that throws counts as one that found nothing: its delivery gets an empty result.
    void submit(bool instant, Job job, Delivery deliver) {
        std::int64_t mine = 0;
        {
            std::lock_guard lock(state_->lock);
            mine = ++state_->generation;
            state_->pendingGeneration = instant ? std::nullopt : std::optional<std::int64_t>(mine);
        }
        if (instant) {
            deliver(run(job));
            return;
        }
        queue_->async(
            [state = state_, main = main_, mine, job = std::move(job), deliver = std::move(deliver)] {
                {
                    std::lock_guard lock(state->lock);
                    if (state->generation != mine) return;
                }
                auto result = std::make_shared<Result>(run(job));
                main->post([state, mine, result, deliver] {
                    {
                        std::lock_guard lock(state->lock);
                        if (state->generation != mine) return;
                        state->pendingGeneration.reset();
                    }
                    deliver(std::move(*result));
                });
            });
    }

    // Nothing submitted before is delivered; a job already running finishes unseen.
    void cancel() {
        std::lock_guard lock(state_->lock);
        ++state_->generation;
        state_->pendingGeneration.reset();
    }

    // True while a background submission has been neither delivered nor cancelled.
    bool isPending() const {
        std::lock_guard lock(state_->lock);
        return state_->pendingGeneration.has_value();
    }

  private:
    // Shared with the queued work, so that it outlives a searcher released meanwhile.
    struct State {
        std::mutex lock;
        std::int64_t generation = 0;
        std::optional<std::int64_t> pendingGeneration;
    };

    static Result run(const Job& job) {
        try {
            return job();
        } catch (...) {
            return Result{};
        }
    }

    std::shared_ptr<SerialQueue> queue_;
    std::shared_ptr<MainExecutor> main_;
    std::shared_ptr<State> state_;
};

} // namespace tarvello
