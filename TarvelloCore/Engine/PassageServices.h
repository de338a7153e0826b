#pragma once
// What the per-query pipeline needs of passage search and of the local embedding model,
// behind small interfaces. Until passage search and the model exist, the engine uses the
// implementations here that answer "none": no passages stored, no model, so the question
// step runs and adds no rows.

#include "Meaning/Embedder.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvello {

// One file's best passage, as the pipeline reads it.
struct PassageHit {
    std::string path;
    std::string passage; // the excerpt text
    std::optional<std::int64_t> page;
    std::optional<std::string> heading;
    bool goesOn = false; // the passage goes on after the excerpt

    friend bool operator==(const PassageHit&, const PassageHit&) = default;
};

// The answer of a passage search: at most the asked number of hits, one per file, best
// first; `weak` when there is no confident answer.
struct PassageResult {
    std::vector<PassageHit> hits;
    bool weak = false;

    friend bool operator==(const PassageResult&, const PassageResult&) = default;
};

// The loaded local model, handed back to the passage search that knows its type.
class LoadedModel {
  public:
    virtual ~LoadedModel() = default;
    // The identifier stored beside the vectors the model made.
    virtual std::string identifier() const = 0;
    // The model as an encoder of texts; nothing for a stand-in that cannot embed.
    virtual BatchEmbedder* embedder() { return nullptr; }
};

// Passage search. Called inside the search job, under the engine's reader lock.
class PassageServices {
  public:
    virtual ~PassageServices() = default;
    // Whether the typed text reads as a question about file contents.
    virtual bool isQuestion(std::string_view text) const = 0;
    // The number of stored passages in the store for searching (opened on first use);
    // 0 when there is no store or on any error.
    virtual std::int64_t passageCount() = 0;
    // The number of passage vectors made by the model with that identifier; 0 on any error.
    virtual std::int64_t vectorCount(std::string_view modelID) = 0;
    // Whether question words can be expanded with related words.
    virtual bool expansionAvailable() const = 0;
    // Lexical passage search.
    virtual PassageResult search(std::string_view text, int limit, bool expand) = 0;
    // Passage search fused with the model's vectors; `weak` decided by the two cosines.
    virtual PassageResult searchHybrid(std::string_view text, LoadedModel& model, int limit, bool expand,
                                       double weakCosine, double sureCosine) = 0;
};

// The embedding model: loaded on first use (which may be slow), unloaded when idle.
class ModelLoader {
  public:
    virtual ~ModelLoader() = default;
    // The loaded model, loading it when needed; nothing when none is installed or it fails.
    virtual std::shared_ptr<LoadedModel> modelEmbedder() = 0;
    // The installed model changed (installed, replaced or removed): the loaded one is
    // dropped and a failure to load it is forgotten, so the next use loads afresh.
    virtual void modelChanged() {}
};

// No passage store: every count is 0 and every search finds nothing.
class NoPassages final : public PassageServices {
  public:
    bool isQuestion(std::string_view) const override { return false; }
    std::int64_t passageCount() override { return 0; }
    std::int64_t vectorCount(std::string_view) override { return 0; }
    bool expansionAvailable() const override { return false; }
    PassageResult search(std::string_view, int, bool) override { return {}; }
    PassageResult searchHybrid(std::string_view, LoadedModel&, int, bool, double, double) override {
        return {};
    }
};

// No installed model.
class NoModel final : public ModelLoader {
  public:
    std::shared_ptr<LoadedModel> modelEmbedder() override { return nullptr; }
};

} // namespace tarvello
