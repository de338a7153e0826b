#include "Model/ModernBertEmbedder.h"

#include "Support/Concurrency.h"
#include "Support/FileIO.h"
#include "Support/Text.h"

#include <cblas.h>

#include <algorithm>

namespace tarvello {

namespace {

// A "config.json" is a few hundred bytes; a larger file reads as not JSON.
constexpr std::size_t maxConfigBytes = 1 << 20;

std::vector<float> floatsOfSize(const SafeTensors& file, const std::string& name, std::int64_t count) {
    if (file.info(name).count() != count) throw ModernBertConfig::Failure::badConfig("shape");
    std::vector<float> values = file.floats(name);
    // The floats are kept; the file's pages of them need not stay resident as well.
    file.releasePages(name);
    return values;
}

bool isBlank(std::string_view text) {
    return text::trimWhitespaceAndNewlines(text).empty();
}

} // namespace

ModernBertEmbedder::ModernBertEmbedder(const std::string& directory, std::int64_t maxTokens)
    : ModernBertEmbedder(directory, maxTokens, ThreadPool::shared()) {}

ModernBertEmbedder::ModernBertEmbedder(const std::string& directory, std::int64_t maxTokens, ThreadPool& pool)
    : maxTokens_(maxTokens), pool_(pool) {
    if (const auto text = fileio::readRegularFileStart(directory + "/config.json", maxConfigBytes))
        config_ = Config::fromJson(*text);
    config_.checkShape(maxTokens);
    const std::int64_t H = config_.hidden, I = config_.intermediate;

    tokenizer_ = std::make_unique<BPETokenizer>(directory + "/tokenizer.json");
    file_ = std::make_unique<SafeTensors>(directory + "/model.safetensors");

    tokInfo_ = file_->info("embeddings.tok_embeddings.weight");
    if (tokInfo_.shape != std::vector<std::int64_t>{config_.vocab, H})
        throw Failure::badConfig("token table shape");

    // Every matrix is checked against the configuration, so no product reads past one.
    embNorm_ = floatsOfSize(*file_, "embeddings.norm.weight", H);
    finalNorm_ = floatsOfSize(*file_, "final_norm.weight", H);
    layers_.reserve(static_cast<std::size_t>(config_.layers));
    for (std::int64_t i = 0; i < config_.layers; ++i) {
        const std::string prefix = "layers." + std::to_string(i) + ".";
        Layer layer;
        if (i > 0) layer.attnNorm = floatsOfSize(*file_, prefix + "attn_norm.weight", H);
        layer.wqkv = floatsOfSize(*file_, prefix + "attn.Wqkv.weight", 3 * H * H);
        layer.wo = floatsOfSize(*file_, prefix + "attn.Wo.weight", H * H);
        layer.mlpNorm = floatsOfSize(*file_, prefix + "mlp_norm.weight", H);
        layer.wi = floatsOfSize(*file_, prefix + "mlp.Wi.weight", 2 * I * H);
        layer.mlpWo = floatsOfSize(*file_, prefix + "mlp.Wo.weight", H * I);
        layers_.push_back(std::move(layer));
    }

    ropeGlobal_ = std::make_unique<RopeTable>(config_.globalTheta, config_.headDim(), maxTokens);
    ropeLocal_ = std::make_unique<RopeTable>(config_.localTheta, config_.headDim(), maxTokens);

    // Parallel work comes from our own pool; threads inside the matrix library on top
    // of it would only compete for the same cores.
    openblas_set_num_threads(1);
}

std::optional<std::vector<float>> ModernBertEmbedder::embed(std::string_view text) {
    if (isBlank(text)) return std::nullopt;
    return forward(tokenizer_->encode(text, maxTokens_));
}

std::vector<std::optional<std::vector<float>>>
ModernBertEmbedder::embedBatch(const std::vector<std::string>& texts) {
    std::vector<std::optional<std::vector<float>>> results(texts.size());
    std::vector<std::size_t> order;
    std::vector<std::vector<std::int32_t>> framed(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (isBlank(texts[i])) continue;
        framed[i] = tokenizer_->encode(texts[i], maxTokens_);
        order.push_back(i);
    }
    // Longest first, so the longest sequences start first across the workers.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return framed[a].size() > framed[b].size(); });
    // Each iteration writes only its own slot of the results.
    pool_.parallelFor(order.size(), [&](std::size_t k) { results[order[k]] = forward(framed[order[k]]); });
    return results;
}

} // namespace tarvello
