/*
 * Adapts the passage search functions to the engine's interface. Each call that needs the store
 * asks the callback for it and keeps no pointer afterwards; without a store, counts are 0 and
 * searches come back empty. Both kinds of search turn their hits into the engine's own result type
 * through one helper.
 */
#include "Engine/StoredPassages.h"

#include "Passages/PassageSearch.h"
#include "Passages/PassageStore.h"
#include "Passages/QuestionDetector.h"
#include "Passages/WordNeighbours.h"

namespace tarvello {

namespace {

PassageResult fromSearch(const PassageSearch::Result& found) {
    PassageResult result;
    result.weak = found.weak;
    for (const PassageSearch::Hit& hit : found.hits)
        result.hits.push_back(PassageHit{hit.path, hit.passage, hit.page, hit.heading, hit.goesOn});
    return result;
}

} // namespace

StoredPassages::StoredPassages(std::function<PassageStore*()> store,
                               std::shared_ptr<const WordNeighbours> neighbours)
    : store_(std::move(store)), neighbours_(std::move(neighbours)) {
    // From here on neighbours_ is never null, which the searches and expansionAvailable() need
    // because they dereference it unchecked.
    if (!neighbours_) neighbours_ = std::make_shared<NoWordNeighbours>();
}

bool StoredPassages::isQuestion(std::string_view text) const {
    return QuestionDetector::isQuestion(text);
}

std::int64_t StoredPassages::passageCount() {
    PassageStore* store = store_();
    return store ? store->count() : 0;
}

std::int64_t StoredPassages::vectorCount(std::string_view modelID) {
    PassageStore* store = store_();
    return store ? store->vectorCount(std::string(modelID)) : 0;
}

bool StoredPassages::expansionAvailable() const {
    return PassageSearch::expansionAvailable(*neighbours_);
}

PassageResult StoredPassages::search(std::string_view text, int limit, bool expand) {
    PassageStore* store = store_();
    if (!store) return {};
    return fromSearch(PassageSearch::search(*store, text, limit, expand, *neighbours_));
}

PassageResult StoredPassages::searchHybrid(std::string_view text, LoadedModel& model, int limit, bool expand,
                                           double weakCosine, double sureCosine) {
    PassageStore* store = store_();
    if (!store) return {};
    BatchEmbedder* embedder = model.embedder();
    // A model that gives no embedder falls back to the lexical search, so the question still gets
    // results, with the same limit and expansion but without the cosine thresholds. That call asks
    // for the store again.
    if (!embedder) return search(text, limit, expand);
    return fromSearch(PassageSearch::searchHybrid(*store, text, *embedder, limit, expand,
                                                  static_cast<float>(weakCosine),
                                                  static_cast<float>(sureCosine), *neighbours_));
}

} // namespace tarvello
