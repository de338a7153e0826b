/*
 * Builds random encoder weights in memory and writes them out as a model folder. The constructor
 * draws each tensor from one seeded generator and rounds it to the file's dtype at once; tensors()
 * later encodes those same rounded numbers, and values() gives them to a reference calculation.
 * Because the generator is shared, the order of the add() calls decides which numbers a tensor
 * gets: a new tensor in the middle changes the ones after it.
 */
#pragma once
// Writes a small random-weight encoder folder ("config.json", "tokenizer.json",
// "model.safetensors") for tests, and keeps the weights as the file stores them
// (rounded to its dtype) for an independent reference.

#include "TarvelloCore/Model/SafeTensorsFile.h"
#include "TarvelloCore/Model/TokenizerFile.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace tarvello::testing {

struct TinyShape {
    std::int64_t layers = 4;
    std::int64_t hidden = 16;
    // hidden must divide evenly by heads: 16 / 2 gives 8 values per head, an even number, as
    // rotary positions turn values in pairs.
    std::int64_t heads = 2;
    std::int64_t intermediate = 24;
    std::int64_t localWindow = 4;
    std::int64_t globalEvery = 3;
    double globalTheta = 160.0; // small, so positions a few tokens apart differ clearly
    double localTheta = 10000.0;
    double eps = 1e-5;
};

// Words with merges, so texts become a mix of merged and byte tokens.
inline const std::vector<std::pair<std::string, std::string>>& tinyMerges() {
    // Order matters twice: byte-level BPE prefers earlier merges, and TokenizerFile numbers the
    // results from 256 in this order, so "he" is 256, "ll" 257, "hell" 258 and "hello" 259. A
    // merge of longer parts must come after the merges that make those parts.
    static const std::vector<std::pair<std::string, std::string>> merges{
        {"h", "e"}, {"l", "l"},     {"he", "ll"}, {"hell", "o"}, {" ", "w"},   {"o", "r"}, {" w", "or"},
        {"l", "d"}, {" wor", "ld"}, {"t", "h"},   {" ", "th"},   {" th", "e"}, {"i", "n"}, {" ", "a"},
        {"a", "n"}, {" ", "b"},     {" ", "c"},   {"e", "r"},    {" ", "s"},   {"o", "n"}, {"'", "t"},
    };
    return merges;
}

class TinyModel {
  public:
    // The 21 merges take ids 256 to 276, so the two special tokens lie clear of them; a much
    // longer merge list would run into 300.
    static constexpr std::int64_t clsID = 300;
    static constexpr std::int64_t sepID = 301;

    TinyModel(TinyShape shape, std::string dtype, std::uint32_t seed = 7)
        : shape_(shape), dtype_(std::move(dtype)),
          tokenizer_(tinyMerges(), {{"[CLS]", clsID}, {"[SEP]", sepID}}), random_(seed) {
        // The embedding table needs a row for the highest id, so 301 gives 302 rows, including
        // rows for the unused ids 277 to 299.
        vocab_ = sepID + 1;
        const std::int64_t H = shape_.hidden, I = shape_.intermediate;
        add("embeddings.tok_embeddings.weight", {vocab_, H}, 1.0, 0.0);
        add("embeddings.norm.weight", {H}, 0.2, 1.0);
        add("final_norm.weight", {H}, 0.2, 1.0);
        for (std::int64_t i = 0; i < shape_.layers; ++i) {
            const std::string p = "layers." + std::to_string(i) + ".";
            // ModernBERT has no attention norm in its first layer, since the embeddings were
            // normalised just before; values("layers.0.attn_norm.weight") therefore throws.
            if (i > 0) add(p + "attn_norm.weight", {H}, 0.2, 1.0);
            // One matrix yields query, key and value together, hence 3 * H rows. The spread 1 /
            // sqrt(inputs), 0.25 for 16, keeps a sum over the inputs about as large as one input,
            // so values neither blow up nor fade from layer to layer.
            add(p + "attn.Wqkv.weight", {3 * H, H}, 1.0 / std::sqrt(static_cast<double>(H)), 0.0);
            add(p + "attn.Wo.weight", {H, H}, 1.0 / std::sqrt(static_cast<double>(H)), 0.0);
            add(p + "mlp_norm.weight", {H}, 0.2, 1.0);
            add(p + "mlp.Wi.weight", {2 * I, H}, 1.0 / std::sqrt(static_cast<double>(H)), 0.0);
            add(p + "mlp.Wo.weight", {H, I}, 1.0 / std::sqrt(static_cast<double>(I)), 0.0);
        }
    }

    nlohmann::json config() const {
        return {{"architectures", {"ModernBertModel"}},
                {"num_hidden_layers", shape_.layers},
                {"hidden_size", shape_.hidden},
                {"num_attention_heads", shape_.heads},
                {"intermediate_size", shape_.intermediate},
                {"vocab_size", vocab_},
                {"local_attention", shape_.localWindow},
                {"global_attn_every_n_layers", shape_.globalEvery},
                {"global_rope_theta", shape_.globalTheta},
                {"local_rope_theta", shape_.localTheta},
                {"norm_eps", shape_.eps},
                {"hidden_activation", "gelu"},
                {"attention_bias", false},
                {"mlp_bias", false},
                {"norm_bias", false}};
    }

    // The tensors as they go into the file; callers may drop or reshape some first.
    std::vector<TensorBytes> tensors() const {
        std::vector<TensorBytes> out;
        // Follows order_, the order of creation; walking the map would give the tensors sorted by
        // name.
        for (const std::string& name : order_) {
            const Tensor& t = tensors_.at(name);
            out.push_back({name, dtype_, t.shape, encodeFloats(t.values, dtype_)});
        }
        return out;
    }

    void writeTo(const std::string& folder) const { writeTo(folder, config(), tensors()); }
    // Takes the config and tensors from the caller, so a test can write a folder whose parts
    // disagree; the tokenizer is still the model's own.
    void writeTo(const std::string& folder, const nlohmann::json& config,
                 const std::vector<TensorBytes>& t) const {
        writeBytes(folder + "/config.json", config.dump());
        writeBytes(folder + "/tokenizer.json", tokenizer_.text());
        writeBytes(folder + "/model.safetensors", safeTensors(t));
    }

    // The stored (rounded) values of a tensor.
    const std::vector<float>& values(const std::string& name) const { return tensors_.at(name).values; }
    const TinyShape& shape() const { return shape_; }
    std::int64_t vocab() const { return vocab_; }
    const TokenizerFile& tokenizerFile() const { return tokenizer_; }

  private:
    struct Tensor {
        std::vector<std::int64_t> shape;
        std::vector<float> values;
    };

    void add(const std::string& name, std::vector<std::int64_t> shape, double spread, double centre) {
        std::int64_t count = 1;
        for (std::int64_t d : shape)
            count *= d;
        // The standard leaves the algorithm of normal_distribution open, so a seed repeats the
        // same weights only with the same standard library.
        std::normal_distribution<double> normal(centre, spread);
        // The shape is moved away here, so the element count has to be worked out first: {48, 16}
        // gives 768.
        Tensor t{std::move(shape), {}};
        for (std::int64_t k = 0; k < count; ++k)
            t.values.push_back(roundedTo(static_cast<float>(normal(random_)), dtype_));
        tensors_[name] = std::move(t);
        order_.push_back(name);
    }

    TinyShape shape_;
    std::string dtype_;
    TokenizerFile tokenizer_;
    std::mt19937 random_;
    std::int64_t vocab_ = 0;
    std::map<std::string, Tensor> tensors_;
    std::vector<std::string> order_;
};

} // namespace tarvello::testing
