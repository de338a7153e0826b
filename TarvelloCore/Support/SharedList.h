#pragma once
// A list of values that the copies of a record share until one of them changes it: a copy
// costs one count, not its elements, so a record with a hundred thousand snippets is handed
// between the settings window, the store and its writer thread without copying them. The
// first change of a shared list copies its elements once, for the changed copy only; later
// changes of that copy work in place.
//
// Reading looks like a const std::vector (and converts to one); changes go through the
// vector's own calls below or through edit(). Like a vector, one list is not to be changed
// while another thread reads it; copies of it may be read and changed on any thread.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace tarvello {

template <typename T> class SharedList {
  public:
    using value_type = T;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = const T&;
    using const_reference = const T&;
    using const_iterator = typename std::vector<T>::const_iterator;
    using iterator = const_iterator;

    SharedList() = default;
    SharedList(std::initializer_list<T> items) : SharedList(std::vector<T>(items)) {}
    SharedList(std::vector<T> items) // NOLINT: a vector stands for a list wherever one is taken
        : items_(items.empty() ? nullptr : std::make_shared<std::vector<T>>(std::move(items))) {}
    template <std::input_iterator Iterator>
    SharedList(Iterator first, Iterator last) : SharedList(std::vector<T>(first, last)) {}

    const std::vector<T>& get() const { return items_ ? *items_ : none(); }
    operator const std::vector<T>&() const { return get(); } // NOLINT: reads as a vector

    const_iterator begin() const { return get().begin(); }
    const_iterator end() const { return get().end(); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    size_type size() const { return items_ ? items_->size() : 0; }
    bool empty() const { return size() == 0; }
    const T& operator[](size_type at) const { return (*items_)[at]; }
    const T& at(size_type at) const { return get().at(at); }
    const T& front() const { return items_->front(); }
    const T& back() const { return items_->back(); }

    // The elements to change: copied first when another list shares them.
    std::vector<T>& edit() {
        if (!items_) {
            items_ = std::make_shared<std::vector<T>>();
        } else if (items_.use_count() > 1) {
            // With room for the one element a change most often adds, so that adding it does
            // not move them all once more.
            auto copy = std::make_shared<std::vector<T>>();
            copy->reserve(items_->size() + 1);
            copy->insert(copy->end(), items_->begin(), items_->end());
            items_ = std::move(copy);
        } else {
            // The last other owner let go on another thread: what it read comes before
            // what this one writes.
            std::atomic_thread_fence(std::memory_order_acquire);
        }
        return *items_;
    }

    void push_back(const T& value) { edit().push_back(value); }
    void push_back(T&& value) { edit().push_back(std::move(value)); }
    template <typename... Arguments> T& emplace_back(Arguments&&... arguments) {
        return edit().emplace_back(std::forward<Arguments>(arguments)...);
    }
    const_iterator insert(const_iterator at, T value) {
        const auto offset = at - begin();
        auto& items = edit();
        return items.insert(items.begin() + offset, std::move(value));
    }
    template <std::input_iterator Iterator>
    const_iterator insert(const_iterator at, Iterator first, Iterator last) {
        const auto offset = at - begin();
        auto& items = edit();
        return items.insert(items.begin() + offset, first, last);
    }
    const_iterator erase(const_iterator at) { return erase(at, std::next(at)); }
    const_iterator erase(const_iterator first, const_iterator last) {
        const auto from = first - begin();
        const auto to = last - begin();
        auto& items = edit();
        return items.erase(items.begin() + from, items.begin() + to);
    }
    void pop_back() { edit().pop_back(); }
    void reserve(size_type count) { edit().reserve(count); }
    void clear() { items_.reset(); }

    // True when both lists hold the very same elements, unchanged since one was copied from
    // the other (so they are equal without looking at them).
    bool sharesWith(const SharedList& other) const { return items_ == other.items_; }

    friend bool operator==(const SharedList& a, const SharedList& b) {
        return a.items_ == b.items_ || a.get() == b.get();
    }
    friend bool operator==(const SharedList& a, const std::vector<T>& b) { return a.get() == b; }

  private:
    static const std::vector<T>& none() {
        static const std::vector<T> empty;
        return empty;
    }

    std::shared_ptr<std::vector<T>> items_; // none when empty
};

// Removes the elements for which `matches` holds, as std::erase_if does for a vector; only a
// list that has one is changed (and copied when shared).
template <typename T, typename Predicate> std::size_t eraseIf(SharedList<T>& list, Predicate matches) {
    if (std::none_of(list.begin(), list.end(), matches)) return 0;
    return std::erase_if(list.edit(), matches);
}

} // namespace tarvello
