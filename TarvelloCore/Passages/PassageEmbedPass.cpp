/*
 * Gives passages that lack a vector of the embedder's model one, batch by batch. Each turn fetches
 * a batch from the store, embeds its texts and writes the vectors back, and those writes are what
 * keep the next fetch from returning the same passages. The store thus holds all the progress, and
 * the result only reports the counts and why the run ended.
 */
#include "Passages/PassageEmbedPass.h"

#include "Localization/Localization.h"
#include "Meaning/Embedder.h"
#include "Passages/PassageStore.h"

#include <algorithm>

namespace tarvello::PassageEmbedPass {
namespace {

// Translator note: Why background work ended, shown in parentheses after a status line.
std::string stoppedText() {
    return l10n::tr("stopped");
}

// Translator note: Why background work ended, shown in parentheses after a status line.
std::string storeFailedText() {
    return l10n::tr("could not store vectors");
}

// The model is tested in the join, not in WHERE, so a passage that has only another model's vector
// still counts as remaining.
std::int64_t remainingFor(PassageStore& store, const std::string& modelID) {
    try {
        return store
            .scalarInt("SELECT COUNT(*) FROM chunk c LEFT JOIN vec v ON v.chunk_id = c.id AND v.model = ? "
                       "WHERE v.chunk_id IS NULL",
                       {modelID})
            .value_or(0);
    } catch (...) {
        return 0;
    }
}

} // namespace

Result run(PassageStore& store, BatchEmbedder& embedder, int batchSize,
           const std::function<bool()>& shouldStop, const std::function<EnergyPolicy::Verdict()>& energy,
           const std::function<void(const std::string&)>& progress) {
    Result result;
    const std::string modelID = embedder.identifier();
    const std::int64_t total = store.count();
    const std::int64_t size = std::max(batchSize, 1);
    // Clamped before the cast, as a negative dimension would turn into a huge unsigned placeholder
    // length.
    const auto dimension = static_cast<std::size_t>(std::max<std::int64_t>(embedder.dimension(), 0));

    if (shouldStop()) {
        result.stoppedFor = stoppedText();
    } else {
        while (true) {
            const EnergyPolicy::Verdict verdict = energy();
            if (!std::holds_alternative<EnergyPolicy::Run>(verdict)) {
                result.stoppedFor = EnergyPolicy::message(verdict);
                break;
            }
            // No offset is kept: with 70 passages and batches of 32, the fetches give 32, 32, 6
            // and then none, which ends the loop.
            const auto pending = store.chunksWithoutVectors(modelID, size);
            if (pending.empty()) break;

            std::vector<std::string> texts;
            texts.reserve(pending.size());
            for (const auto& chunk : pending)
                texts.push_back(chunk.text);
            std::vector<std::optional<std::vector<float>>> vectors;
            try {
                vectors = embedder.embedBatch(texts);
            } catch (...) {
                // A model that fails on these texts gives them placeholders like any
                // other missing vector, so the pass still moves on.
                vectors.clear();
            }

            std::vector<PassageStore::ChunkVector> pairs;
            pairs.reserve(pending.size());
            for (std::size_t i = 0; i < pending.size(); ++i) {
                // Vectors match passages by position. If 30 come back for 32 texts, the last two
                // get zeros; after a throw the list is empty and all 32 do.
                const bool made = i < vectors.size() && vectors[i].has_value();
                pairs.push_back(
                    {pending[i].id, made ? std::move(*vectors[i]) : std::vector<float>(dimension, 0.0f)});
            }
            try {
                store.storeVectors(modelID, pairs);
            } catch (...) {
                result.stoppedFor = storeFailedText();
                break;
            }

            result.embedded += static_cast<std::int64_t>(pending.size());
            if (progress)
                progress(l10n::trf("Embedded %lld of %lld passages", {store.vectorCount(modelID), total}));
            // Asked only after the batch is stored, so a stop loses no finished work.
            if (shouldStop()) {
                result.stoppedFor = stoppedText();
                break;
            }
        }
    }

    result.remaining = remainingFor(store, modelID);
    // A stop that arrives as the last batch is stored left nothing undone, so it isn't reported as
    // an early end.
    if (result.remaining == 0) result.stoppedFor.reset();
    return result;
}

} // namespace tarvello::PassageEmbedPass
