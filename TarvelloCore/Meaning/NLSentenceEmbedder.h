#pragma once
// The embedder of whole-file meaning search, over the system sentence model. Vectors are
// not normalised here; the meaning store quantises them.

#include "Meaning/Embedder.h"
#include "Meaning/SentenceModel.h"

#include <memory>

namespace tarvello {

class NLSentenceEmbedder final : public Embedder {
  public:
    static constexpr const char* modelIdentifier = "apple-nl-sentence-en-1";
    // The most characters of a text that are embedded.
    static constexpr std::size_t maxCharacters = 1000;

    // Over the system's sentence model (none on Linux).
    NLSentenceEmbedder();
    explicit NLSentenceEmbedder(std::shared_ptr<const SentenceModel> model);

    std::string identifier() const override { return modelIdentifier; }
    std::int64_t dimension() const override;
    std::optional<std::vector<float>> embed(std::string_view text) override;
    bool isAvailable() const { return model_ != nullptr; }

  private:
    std::shared_ptr<const SentenceModel> model_;
};

} // namespace tarvello
