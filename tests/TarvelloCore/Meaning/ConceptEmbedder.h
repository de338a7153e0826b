#pragma once
// A sentence embedder for tests: each word counts towards the concept the table gives it
// (words outside the table count towards nothing), so texts that share concepts but no
// words come out close in meaning.

#include "Meaning/SentenceModel.h"
#include "Support/Words.h"
#include "Support/Text.h"

#include <map>
#include <string>

namespace tarvello::testing {

class ConceptModel : public SentenceModel {
  public:
    ConceptModel(std::map<std::string, int> concepts, std::int64_t dimension)
        : concepts_(std::move(concepts)), dimension_(dimension) {}
    std::int64_t dimension() const override { return dimension_; }
    std::optional<std::vector<double>> vector(std::string_view text) const override {
        ++calls;
        std::vector<double> out(static_cast<std::size_t>(dimension_), 0.0);
        bool any = false;
        for (const std::string& word : words::split(text::lower(text))) {
            auto it = concepts_.find(word);
            if (it == concepts_.end()) continue;
            out[static_cast<std::size_t>(it->second)] += 1.0;
            any = true;
        }
        if (!any) return std::nullopt;
        return out;
    }
    mutable int calls = 0;

  private:
    std::map<std::string, int> concepts_;
    std::int64_t dimension_;
};

} // namespace tarvello::testing
