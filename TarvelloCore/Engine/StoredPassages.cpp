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
        result.hits.push_back(PassageHit{hit.path, hit.passage, hit.page, hit.heading});
    return result;
}

} // namespace

StoredPassages::StoredPassages(std::function<PassageStore*()> store,
                               std::shared_ptr<const WordNeighbours> neighbours)
    : store_(std::move(store)), neighbours_(std::move(neighbours)) {
    if (!neighbours_) neighbours_ = std::make_shared<NoWordNeighbours>();
}

bool StoredPassages::isQuestion(std::string_view text) const {
    return QuestionDetector::isQuestion(text);
}

std::int64_t StoredPassages::passageCount() {
    PassageStore* store = store_();
    return store ? store->count() : 0;
}

std::int64_t StoredPassages::vectorCount(std::string_view) {
    // Passage vectors are not stored yet: every question is answered lexically.
    return 0;
}

bool StoredPassages::expansionAvailable() const {
    return PassageSearch::expansionAvailable(*neighbours_);
}

PassageResult StoredPassages::search(std::string_view text, int limit, bool expand) {
    PassageStore* store = store_();
    if (!store) return {};
    return fromSearch(PassageSearch::search(*store, text, limit, expand, *neighbours_));
}

PassageResult StoredPassages::searchHybrid(std::string_view text, const LoadedModel&, int limit, bool expand,
                                           double, double) {
    return search(text, limit, expand);
}

} // namespace tarvello
