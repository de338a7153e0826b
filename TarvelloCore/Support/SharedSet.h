#pragma once
// An ordered set of values that the copies of a record share until one of them changes it: a
// copy costs one count, not its elements. The clipboard policy's ignored applications are so
// handed with each copy of the settings record, however many a hand-edited file lists. The
// first change of a shared set copies it, for the changed copy only.
//
// Reading looks like a const std::set (and converts to one); changes go through the set's own
// calls below or through edit(). Like a set, one is not to be changed while another thread
// reads it; copies of it may be read and changed on any thread.

#include <atomic>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <set>
#include <utility>

namespace tarvello {

template <typename T> class SharedSet {
  public:
    using value_type = T;
    using size_type = std::size_t;
    using const_iterator = typename std::set<T>::const_iterator;
    using iterator = const_iterator;

    SharedSet() = default;
    SharedSet(std::initializer_list<T> items) : SharedSet(std::set<T>(items)) {}
    SharedSet(std::set<T> items) // NOLINT: a set stands for a shared one wherever one is taken
        : items_(items.empty() ? nullptr : std::make_shared<std::set<T>>(std::move(items))) {}

    const std::set<T>& get() const { return items_ ? *items_ : none(); }
    operator const std::set<T>&() const { return get(); } // NOLINT: reads as a set

    const_iterator begin() const { return get().begin(); }
    const_iterator end() const { return get().end(); }
    size_type size() const { return items_ ? items_->size() : 0; }
    bool empty() const { return size() == 0; }
    size_type count(const T& value) const { return get().count(value); }
    bool contains(const T& value) const { return get().contains(value); }
    const_iterator find(const T& value) const { return get().find(value); }

    // The elements to change: copied first when another set shares them.
    std::set<T>& edit() {
        if (!items_) {
            items_ = std::make_shared<std::set<T>>();
        } else if (items_.use_count() > 1) {
            items_ = std::make_shared<std::set<T>>(*items_);
        } else {
            // The last other owner let go on another thread: what it read comes before what
            // this one writes.
            std::atomic_thread_fence(std::memory_order_acquire);
        }
        return *items_;
    }

    // Adding what the set holds already changes nothing, and copies nothing.
    std::pair<const_iterator, bool> insert(T value) {
        if (const auto found = find(value); found != end()) return {found, false};
        return edit().insert(std::move(value));
    }
    template <std::input_iterator Iterator> void insert(Iterator first, Iterator last) {
        for (; first != last; ++first)
            insert(*first);
    }
    void insert(std::initializer_list<T> values) { insert(values.begin(), values.end()); }
    size_type erase(const T& value) { return contains(value) ? edit().erase(value) : 0; }
    void clear() { items_.reset(); }

    // True when both hold the very same elements, unchanged since one was copied from the other.
    bool sharesWith(const SharedSet& other) const { return items_ == other.items_; }

    friend bool operator==(const SharedSet& a, const SharedSet& b) {
        return a.items_ == b.items_ || a.get() == b.get();
    }
    friend bool operator==(const SharedSet& a, const std::set<T>& b) { return a.get() == b; }

  private:
    static const std::set<T>& none() {
        static const std::set<T> empty;
        return empty;
    }

    std::shared_ptr<std::set<T>> items_; // none when empty
};

} // namespace tarvello
