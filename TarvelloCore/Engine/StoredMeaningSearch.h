#pragma once
// Meaning search over a sentence embedder and the meaning database in the data folder.

#include "Engine/MeaningSearch.h"

#include <memory>

namespace tarvello {

class Embedder;
class SemanticStore;

class StoredMeaningSearch final : public MeaningSearch {
  public:
    // Opens the store for the embedder's identifier and dimension; throws IndexError.
    StoredMeaningSearch(std::shared_ptr<Embedder> embedder, const std::string& path);
    ~StoredMeaningSearch() override;

    // What the engine opens by default: the store over the system sentence embedding, or
    // nothing when the system has no sentence model (as on Linux).
    static std::shared_ptr<MeaningSearch> openSystem(const std::string& path);

    void clear() override;
    bool has(const std::string& path) override;
    void store(const FileRecord& record, const std::optional<std::string>& content) override;
    std::int64_t count() override;
    std::optional<std::vector<float>> embed(std::string_view text) override;
    std::vector<Neighbour> nearest(const std::vector<float>& vector, int k, double minSimilarity) override;
    std::vector<Hit> fuse(const std::vector<Hit>& lexical, const std::vector<Neighbour>& semantic,
                          const Lookup& lookup, int limit, double semanticWeight, double minSimilarity) override;

  private:
    std::shared_ptr<Embedder> embedder_;
    std::unique_ptr<SemanticStore> store_;
};

} // namespace tarvello
