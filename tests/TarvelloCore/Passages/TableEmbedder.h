#pragma once
// An embedder from a fixed table of texts and vectors, recording what it was asked.

#include "Meaning/Embedder.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarvello::testing {

class TableEmbedder final : public BatchEmbedder {
  public:
    using Vector = std::vector<float>;

    TableEmbedder(std::string identifier, std::int64_t dimension, std::map<std::string, Vector> table = {})
        : identifier_(std::move(identifier)), dimension_(dimension), table_(std::move(table)) {}

    std::string identifier() const override { return identifier_; }
    std::int64_t dimension() const override { return dimension_; }

    std::optional<Vector> embed(std::string_view text) override {
        asked.emplace_back(text);
        auto it = table_.find(std::string(text));
        if (it != table_.end()) return it->second;
        if (otherTexts) return otherTexts(text);
        return std::nullopt;
    }

    std::vector<std::optional<Vector>> embedBatch(const std::vector<std::string>& texts) override {
        batches.push_back(texts.size());
        if (batchReply) return batchReply(texts);
        std::vector<std::optional<Vector>> out;
        for (const auto& text : texts)
            out.push_back(embed(text));
        return out;
    }

    void set(const std::string& text, Vector vector) { table_[text] = std::move(vector); }

    // The vector of a text outside the table; nothing when unset.
    std::function<std::optional<Vector>(std::string_view)> otherTexts;
    // Replaces the whole batch answer when set.
    std::function<std::vector<std::optional<Vector>>(const std::vector<std::string>&)> batchReply;
    std::vector<std::string> asked;
    std::vector<std::size_t> batches;

  private:
    std::string identifier_;
    std::int64_t dimension_;
    std::map<std::string, Vector> table_;
};

} // namespace tarvello::testing
