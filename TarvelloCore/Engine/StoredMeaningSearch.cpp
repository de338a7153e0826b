/*
 * Ties an embedder, which turns text into vectors, to a store that keeps them by file path.
 * Indexing goes through store(), which embeds a record's text and saves the vector. A search
 * embeds its terms with embed(), passes the vector to nearest() and the neighbours to fuse(),
 * which merges them with the lexical hits. Similarities are double at this interface and float
 * beneath it, so they are converted on the way.
 */
#include "Engine/StoredMeaningSearch.h"

#include "Meaning/HybridSearch.h"
#include "Meaning/NLSentenceEmbedder.h"
#include "Meaning/SemanticStore.h"
#include "Meaning/SemanticText.h"

namespace tarvello {

// The embedder must not be null, as its identifier and dimension are read here. They are read
// through the member because the parameter has already been moved from, which relies on embedder_
// being declared before store_.
StoredMeaningSearch::StoredMeaningSearch(std::shared_ptr<Embedder> embedder, const std::string& path)
    : embedder_(std::move(embedder)),
      store_(std::make_unique<SemanticStore>(path, embedder_->identifier(), embedder_->dimension())) {}

// Defined here because destroying the unique_ptr needs the full SemanticStore type, which the
// header only declares.
StoredMeaningSearch::~StoredMeaningSearch() = default;

std::shared_ptr<MeaningSearch> StoredMeaningSearch::openSystem(const std::string& path) {
    auto embedder = std::make_shared<NLSentenceEmbedder>();
    if (!embedder->isAvailable()) return nullptr;
    return std::make_shared<StoredMeaningSearch>(std::move(embedder), path);
}

void StoredMeaningSearch::clear() { store_->clear(); }

bool StoredMeaningSearch::has(const std::string& path) { return store_->has(path); }

void StoredMeaningSearch::store(const FileRecord& record, const std::optional<std::string>& content) {
    const std::optional<std::string> text = SemanticText::text(record, content);
    // With no text, or no vector below, the store is left untouched, so a vector saved earlier for
    // this path stays.
    if (!text) return;
    if (const std::optional<std::vector<float>> vector = embedder_->embed(*text)) store_->upsert(record.path, *vector);
}

std::int64_t StoredMeaningSearch::count() { return store_->count(); }

std::optional<std::vector<float>> StoredMeaningSearch::embed(std::string_view text) { return embedder_->embed(text); }

std::vector<MeaningSearch::Neighbour> StoredMeaningSearch::nearest(const std::vector<float>& vector, int k,
                                                                   double minSimilarity) {
    std::vector<Neighbour> out;
    for (SemanticStore::Neighbour& n : store_->nearest(vector, k, static_cast<float>(minSimilarity)))
        out.emplace_back(std::move(n.path), n.similarity);
    return out;
}

std::vector<Hit> StoredMeaningSearch::fuse(const std::vector<Hit>& lexical, const std::vector<Neighbour>& semantic,
                                           const Lookup& lookup, int limit, double semanticWeight,
                                           double minSimilarity) {
    std::vector<HybridSearch::Neighbour> neighbours;
    neighbours.reserve(semantic.size());
    for (const auto& [path, similarity] : semantic)
        neighbours.emplace_back(path, static_cast<float>(similarity));
    return HybridSearch::fuse(lexical, neighbours, lookup, limit, semanticWeight, static_cast<float>(minSimilarity));
}

} // namespace tarvello
