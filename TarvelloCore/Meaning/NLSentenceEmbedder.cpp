/*
 * Turns a text into a float vector by cutting, trimming and passing it to the sentence model, if
 * there is one.
 */
#include "Meaning/NLSentenceEmbedder.h"

#include "Support/Text.h"

namespace tarvello {

NLSentenceEmbedder::NLSentenceEmbedder() : model_(systemSentenceModel()) {}

NLSentenceEmbedder::NLSentenceEmbedder(std::shared_ptr<const SentenceModel> model) : model_(std::move(model)) {}

std::int64_t NLSentenceEmbedder::dimension() const { return model_ ? model_->dimension() : 0; }

std::optional<std::vector<float>> NLSentenceEmbedder::embed(std::string_view text) {
    // The cut comes before the trim, so leading white space uses up part of the 1000 characters.
    const std::string input = text::trimWhitespaceAndNewlines(text::graphemePrefix(text, maxCharacters));
    if (input.empty() || !model_) return std::nullopt;
    const std::optional<std::vector<double>> vector = model_->vector(input);
    if (!vector || vector->empty()) return std::nullopt;
    return std::vector<float>(vector->begin(), vector->end());
}

} // namespace tarvello
