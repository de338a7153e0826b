#pragma once
// The two interfaces every text encoder of the program implements: the system sentence
// embedding (whole-file meaning search) and the local model (passage vectors).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvello {

class Embedder {
  public:
    virtual ~Embedder() = default;
    // Names the model that makes the vectors. Every stored vector is tied to it, and
    // vectors made under different identifiers are never compared.
    virtual std::string identifier() const = 0;
    // The length of every vector `embed` returns; 0 when the model is missing.
    virtual std::int64_t dimension() const = 0;
    // The vector of the text; nothing when the text is empty after trimming or the model
    // gives no vector.
    virtual std::optional<std::vector<float>> embed(std::string_view text) = 0;
};

class BatchEmbedder : public Embedder {
  public:
    // One optional vector per text, in the order of the texts.
    virtual std::vector<std::optional<std::vector<float>>> embedBatch(const std::vector<std::string>& texts) = 0;
};

} // namespace tarvello
