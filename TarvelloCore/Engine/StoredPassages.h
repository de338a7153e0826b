#pragma once
// Question search over the engine's read-only passage store: question detection, the
// lexical search and, once passage vectors exist, the hybrid one. The store is asked for
// on each call (it is opened on first need by the engine, under its reader lock, which
// the search job holds while it calls these).

#include "Engine/PassageServices.h"

#include <functional>
#include <memory>

namespace tarvello {

class PassageStore;
class WordNeighbours;

class StoredPassages final : public PassageServices {
  public:
    // `store` gives the store for searching, or nothing when there is no passage database.
    // Without `neighbours` questions are never widened.
    explicit StoredPassages(std::function<PassageStore*()> store,
                            std::shared_ptr<const WordNeighbours> neighbours = nullptr);

    bool isQuestion(std::string_view text) const override;
    std::int64_t passageCount() override;
    std::int64_t vectorCount(std::string_view modelID) override;
    bool expansionAvailable() const override;
    PassageResult search(std::string_view text, int limit, bool expand) override;
    PassageResult searchHybrid(std::string_view text, LoadedModel& model, int limit, bool expand,
                               double weakCosine, double sureCosine) override;

  private:
    std::function<PassageStore*()> store_;
    std::shared_ptr<const WordNeighbours> neighbours_;
};

} // namespace tarvello
