#pragma once
// A bounded min-heap keeping the k best name matches seen so far.
//
// Matches are ordered by score; among equal scores the smaller id counts as the
// better one, so the kept set and its order do not depend on the order in which
// matches are offered (a search split into parts gives what one part gives).

#include "Index/NameMatch.h"

#include <cstddef>
#include <vector>

namespace tarvello {

class TopK {
  public:
    explicit TopK(std::size_t k) : k_(k) { heap_.reserve(k); }

    // Keeps the match when there is room, or when it beats the worst match kept.
    void add(const NameMatch& match);
    std::size_t size() const { return heap_.size(); }
    std::size_t capacity() const { return k_; }
    // The lowest kept match (the root); only when not empty.
    const NameMatch& worst() const { return heap_.front(); }
    // The kept matches, best first.
    std::vector<NameMatch> sorted() const;

    // True when a ranks strictly above b.
    static bool better(const NameMatch& a, const NameMatch& b) {
        return a.score > b.score || (a.score == b.score && a.id < b.id);
    }

  private:
    void siftUp(std::size_t i);
    void siftDown(std::size_t i);

    std::size_t k_;
    std::vector<NameMatch> heap_;
};

} // namespace tarvello
