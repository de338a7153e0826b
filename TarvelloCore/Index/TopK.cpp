/*
 * Keeps the worst kept match at the root of a binary heap, so a newcomer to a full heap is first
 * compared with that one entry and is dropped or takes its place.
 */
#include "Index/TopK.h"

#include <algorithm>
#include <utility>

namespace tarvello {

void TopK::add(const NameMatch& match) {
    // With no capacity the heap stays empty, and front() below would have no element to read.
    if (k_ == 0) return;
    if (heap_.size() < k_) {
        heap_.push_back(match);
        siftUp(heap_.size() - 1);
        return;
    }
    if (!better(match, heap_.front())) return;
    heap_.front() = match;
    siftDown(0);
}

// Sorts a copy, so matches can still be added afterwards.
std::vector<NameMatch> TopK::sorted() const {
    std::vector<NameMatch> out = heap_;
    std::stable_sort(out.begin(), out.end(), better);
    return out;
}

void TopK::siftUp(std::size_t i) {
    while (i > 0) {
        std::size_t parent = (i - 1) / 2;
        if (!better(heap_[parent], heap_[i])) break;
        std::swap(heap_[parent], heap_[i]);
        i = parent;
    }
}

void TopK::siftDown(std::size_t i) {
    const std::size_t n = heap_.size();
    for (;;) {
        std::size_t left = 2 * i + 1;
        if (left >= n) break;
        std::size_t right = left + 1;
        // The child ranking lower; the left one when they rank alike.
        std::size_t child = (right < n && better(heap_[left], heap_[right])) ? right : left;
        if (!better(heap_[i], heap_[child])) break;
        std::swap(heap_[i], heap_[child]);
        i = child;
    }
}

} // namespace tarvello
