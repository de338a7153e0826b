#pragma once
// The local embedding model: a ModernBERT-style encoder (pre-norm layers without
// biases, rotary positions, global attention every few layers and sliding-window
// attention in between, a gated GELU feed-forward block) run on the processor. A
// text becomes the L2-normalised, final-normed state of its [CLS] token.
//
// Loaded from a folder holding "config.json", "tokenizer.json" and
// "model.safetensors". Everything but the tokenizer's piece cache is fixed after
// loading, so any number of texts may be embedded at once.

#include "Meaning/Embedder.h"
#include "Model/BPETokenizer.h"
#include "Model/ModernBertConfig.h"
#include "Model/RopeTable.h"
#include "Model/SafeTensors.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvello {

class ThreadPool;

class ModernBertEmbedder : public BatchEmbedder {
  public:
    using Config = ModernBertConfig;
    using Failure = ModernBertConfig::Failure;

    // One encoder layer's weights as floats, row-major, each matrix stored as
    // output rows × input columns.
    struct Layer {
        std::optional<std::vector<float>> attnNorm; // hidden; none for layer 0
        std::vector<float> wqkv;                    // 3·hidden × hidden: queries, keys, values
        std::vector<float> wo;                      // hidden × hidden
        std::vector<float> mlpNorm;                 // hidden
        std::vector<float> wi;                      // 2·intermediate × hidden: GELU input, then gate
        std::vector<float> mlpWo;                   // hidden × intermediate
    };

    static constexpr const char* modelIdentifier = "granite-embedding-small-english-r2";

    // Loads the model; throws Failure, BPETokenizer::Failure or SafeTensors::Failure.
    // Batches run on `pool` with the calling thread taking part; the matrix library
    // is kept single-threaded so the two never compete for the cores.
    ModernBertEmbedder(const std::string& directory, std::int64_t maxTokens);
    ModernBertEmbedder(const std::string& directory, std::int64_t maxTokens, ThreadPool& pool);

    std::string identifier() const override { return modelIdentifier; }
    std::int64_t dimension() const override { return config_.hidden; }
    // Nothing for a text that is blank after trimming; else the vector of the text
    // as given, from its first maxTokens − 2 tokens.
    std::optional<std::vector<float>> embed(std::string_view text) override;
    // One vector per text in input order, equal to what embed gives for it.
    std::vector<std::optional<std::vector<float>>> embedBatch(const std::vector<std::string>& texts) override;

    // The encoder itself, for 1 … maxTokens framed ids (anything else throws
    // std::invalid_argument). Ids outside the vocabulary use its first or last row.
    std::vector<float> forward(const std::vector<std::int32_t>& ids) const;

    const Config& config() const { return config_; }
    std::int64_t maxTokens() const { return maxTokens_; }
    const BPETokenizer& tokenizer() const { return *tokenizer_; }

  private:
    Config config_;
    std::int64_t maxTokens_;
    std::unique_ptr<BPETokenizer> tokenizer_;
    std::unique_ptr<SafeTensors> file_;
    SafeTensors::Info tokInfo_;
    std::vector<Layer> layers_;
    std::vector<float> embNorm_;
    std::vector<float> finalNorm_;
    std::unique_ptr<RopeTable> ropeGlobal_;
    std::unique_ptr<RopeTable> ropeLocal_;
    ThreadPool& pool_;
};

} // namespace tarvello
