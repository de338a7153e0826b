#pragma once
// The system's English sentence embedding, as meaning search needs it: its vector length
// and the vector of one text. Linux has no such model, so `systemSentenceModel` answers
// nothing there; tests give the embedder a fake.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace tarvello {

class SentenceModel {
  public:
    virtual ~SentenceModel() = default;
    virtual std::int64_t dimension() const = 0;
    // The sentence vector of the text, or nothing when the model gives none.
    virtual std::optional<std::vector<double>> vector(std::string_view text) const = 0;
};

// The system's English sentence model, or nothing when the system has none.
std::shared_ptr<const SentenceModel> systemSentenceModel();

} // namespace tarvello
