#pragma once
// The background pass that gives every stored passage a vector of the loaded model.
// It embeds and stores one batch of passages per transaction, asks the energy source
// before each batch and the stop test after it, so it ends soon after either says so
// and resumes where it ended at the next run.

#include "Indexing/EnergyPolicy.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tarvello {

class BatchEmbedder;
class PassageStore;

namespace PassageEmbedPass {

struct Result {
    std::int64_t embedded = 0;             // passages given a vector in this run, placeholders included
    std::int64_t remaining = 0;            // passages still without a vector of the model
    std::optional<std::string> stoppedFor; // why the run ended early, localised
    friend bool operator==(const Result&, const Result&) = default;
};

// Passages per batch as the engine runs the pass.
constexpr int defaultBatchSize = 32;

// Runs on the calling thread until no passage lacks a vector, the stop test answers
// true, the energy verdict is not `Run`, or a batch cannot be stored. A passage the
// embedder gives no vector gets an all-zero placeholder, so every batch makes progress
// and the pass always ends. `progress` receives "Embedded x of y passages" after each
// batch. A batch size below 1 counts as 1. Never throws.
Result run(PassageStore& store, BatchEmbedder& embedder, int batchSize,
           const std::function<bool()>& shouldStop, const std::function<EnergyPolicy::Verdict()>& energy,
           const std::function<void(const std::string&)>& progress);

} // namespace PassageEmbedPass
} // namespace tarvello
