#pragma once
// The shape of a ModernBERT encoder as its "config.json" gives it. A missing or
// unreadable file gives the defaults, which describe the published model.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace tarvello {

struct ModernBertConfig {
    std::int64_t layers = 12;         // "num_hidden_layers"
    std::int64_t hidden = 384;        // "hidden_size"
    std::int64_t heads = 12;          // "num_attention_heads"
    std::int64_t intermediate = 1536; // "intermediate_size"
    std::int64_t vocab = 50368;       // "vocab_size"
    std::int64_t localWindow = 128;   // "local_attention"
    std::int64_t globalEvery = 3;     // "global_attn_every_n_layers"
    float globalTheta = 80000.0f;     // "global_rope_theta"
    float localTheta = 10000.0f;      // "local_rope_theta"
    float eps = 1e-5f;                // "norm_eps"

    std::int64_t headDim() const { return heads > 0 ? hidden / heads : 0; }

    class Failure : public std::runtime_error {
      public:
        // "biases are not supported", "activation " + name, "shape", "token table shape".
        static Failure badConfig(const std::string& text) { return Failure(text); }
        const std::string& text() const { return text_; }

      private:
        explicit Failure(const std::string& text) : std::runtime_error(text), text_(text) {}
        std::string text_;
    };

    // Reads the configuration from "config.json" text; keys that are missing or of
    // another type keep their defaults. Throws Failure for biases or another activation.
    static ModernBertConfig fromJson(const std::string& text);
    // Throws Failure::badConfig("shape") unless the sizes make an encoder that can run:
    // heads dividing hidden with an even head size, no negative or zero sizes where
    // they would divide or leave nothing to compute, every size within a sane bound,
    // and maxTokens at least 3.
    void checkShape(std::int64_t maxTokens) const;
};

} // namespace tarvello
