#pragma once
// A list of values that the copies of a record share until one of them changes it: a copy
// costs one count, not its elements, so a record with a hundred thousand snippets is handed
// between the settings window, the store and its writer thread without copying them.
//
// The elements are kept in chunks of at most chunkLimit, each shared between the lists that
// hold it; a list holds a table of its chunks. A change of a shared list copies the table
// (a pointer and a count per chunk) and the chunks it changes, never the other elements: adding
// or removing one snippet of a hundred thousand copies at most one chunk. Chunks are split when
// they grow past the limit and joined with a neighbour when both have become small, so the
// table stays short and a walk through the list stays cheap after many removals.
//
// Reading looks like a const std::vector (random-access iterators, operator[] in
// O(log chunks)); changes go through the vector's own calls below. Like a vector, one list is
// not to be changed while another thread reads it; copies of it may be read and changed on any
// thread.

#include <algorithm>
#include <atomic>
#include <compare>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace tarvello {

template <typename T> class SharedList {
    using Chunk = std::vector<T>;
    using ChunkPointer = std::shared_ptr<Chunk>;
    struct Table {
        std::vector<ChunkPointer> chunks; // none empty
        std::vector<std::size_t> ends;    // ends[i]: the elements of chunks 0 to i
    };

  public:
    using value_type = T;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = const T&;
    using const_reference = const T&;

    // The most elements a chunk holds: what one change copies at most, per chunk it touches.
    // Full chunks of a long list of records are large enough for the allocator to map them
    // apart, as it maps one vector of them all: a list read at start leaves no holes in the heap.
    static constexpr size_type chunkLimit = 2048;

    class const_iterator {
      public:
        using iterator_category = std::random_access_iterator_tag;
        using iterator_concept = std::random_access_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;

        const_iterator() = default;

        reference operator*() const { return items_[offset_]; }
        pointer operator->() const { return items_ + offset_; }
        reference operator[](difference_type n) const { return *(*this + n); }

        const_iterator& operator++() {
            // The end is one past the last chunk's last element, so only a chunk with one
            // after it is left here.
            if (++offset_ == count_ && chunk_ + 1 < table_->chunks.size()) enter(chunk_ + 1, 0);
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        const_iterator& operator--() {
            if (offset_ == 0)
                enter(chunk_ - 1, table_->chunks[chunk_ - 1]->size() - 1);
            else
                --offset_;
            return *this;
        }
        const_iterator operator--(int) {
            const_iterator before = *this;
            --*this;
            return before;
        }
        const_iterator& operator+=(difference_type n) {
            if (n != 0)
                *this = at(table_, static_cast<size_type>(static_cast<difference_type>(position()) + n));
            return *this;
        }
        const_iterator& operator-=(difference_type n) { return *this += -n; }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
            return static_cast<difference_type>(a.position()) - static_cast<difference_type>(b.position());
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) {
            return a.chunk_ == b.chunk_ && a.offset_ == b.offset_;
        }
        friend std::strong_ordering operator<=>(const const_iterator& a, const const_iterator& b) {
            if (a.chunk_ != b.chunk_) return a.chunk_ <=> b.chunk_;
            return a.offset_ <=> b.offset_;
        }

      private:
        friend class SharedList;

        // The element at `position` of the list `table` holds (none: empty); its size: the end.
        static const_iterator at(const Table* table, size_type position) {
            const_iterator it;
            it.table_ = table;
            if (!table || table->chunks.empty()) return it;
            const auto& ends = table->ends;
            if (position >= ends.back()) {
                it.enter(ends.size() - 1, table->chunks.back()->size());
                return it;
            }
            const size_type chunk =
                static_cast<size_type>(std::upper_bound(ends.begin(), ends.end(), position) - ends.begin());
            it.enter(chunk, position - (chunk == 0 ? 0 : ends[chunk - 1]));
            return it;
        }
        void enter(size_type chunk, size_type offset) {
            chunk_ = chunk;
            offset_ = offset;
            const Chunk& items = *table_->chunks[chunk];
            items_ = items.data();
            count_ = items.size();
        }
        size_type position() const { return chunk_ == 0 ? offset_ : table_->ends[chunk_ - 1] + offset_; }

        const Table* table_ = nullptr;
        size_type chunk_ = 0;
        size_type offset_ = 0; // within the chunk; its size only at the end of the last
        const T* items_ = nullptr;
        size_type count_ = 0;
    };
    using iterator = const_iterator;

    SharedList() = default;
    SharedList(std::initializer_list<T> items) : SharedList(std::vector<T>(items)) {}
    SharedList(std::vector<T> items) { // NOLINT: a vector stands for a list wherever one is taken
        if (items.empty()) return;
        table_ = std::make_shared<Table>();
        table_->chunks = chunksOf(std::move(items));
        recount(*table_, 0);
    }
    template <std::input_iterator Iterator>
    SharedList(Iterator first, Iterator last) : SharedList(std::vector<T>(first, last)) {}

    // A vector of the elements, for a caller that needs one: costs a copy of them all.
    std::vector<T> toVector() const { return std::vector<T>(begin(), end()); }

    const_iterator begin() const { return const_iterator::at(table_.get(), 0); }
    const_iterator end() const { return const_iterator::at(table_.get(), size()); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    size_type size() const { return table_ && !table_->ends.empty() ? table_->ends.back() : 0; }
    bool empty() const { return size() == 0; }
    const T& operator[](size_type at) const { return *const_iterator::at(table_.get(), at); }
    const T& at(size_type at) const {
        if (at >= size()) throw std::out_of_range("SharedList::at");
        return (*this)[at];
    }
    const T& front() const { return table_->chunks.front()->front(); }
    const T& back() const { return table_->chunks.back()->back(); }
    // How many chunks hold the elements.
    size_type chunkCount() const { return table_ ? table_->chunks.size() : 0; }
    // Calls visit(chunk) with each chunk of elements in order, as a pointer that keeps it. While
    // one is kept, a list that changes that chunk changes a copy of it: what it points to stays
    // as it was, so what was worked out from its elements can be kept by it.
    template <typename Visit> void eachChunk(Visit&& visit) const {
        if (!table_) return;
        for (const ChunkPointer& chunk : table_->chunks)
            visit(std::shared_ptr<const Chunk>(chunk));
    }

    // The element at `at`, to change in place: its chunk is copied first when shared.
    T& change(size_type at) {
        Table& table = ownTable();
        const auto [chunk, offset] = locate(table, at);
        return ownChunk(table, chunk, 0)[offset];
    }
    // Puts `value` in place of the element at `at`.
    void set(size_type at, T value) {
        Table& table = ownTable();
        const auto [chunk, offset] = locate(table, at);
        ownChunk(table, chunk, 0)[offset] = std::move(value);
    }

    void push_back(const T& value) { emplace_back(value); }
    void push_back(T&& value) { emplace_back(std::move(value)); }
    template <typename... Arguments> T& emplace_back(Arguments&&... arguments) {
        Table& table = ownTable();
        if (table.chunks.empty() || table.chunks.back()->size() >= chunkLimit) {
            // Made whole before the table holds it: a throwing constructor leaves no empty chunk.
            auto chunk = std::make_shared<Chunk>();
            // A list past its first chunk is a long one: its chunks are made at their full size
            // at once, not grown through a row of smaller ones.
            if (!table.chunks.empty()) chunk->reserve(chunkLimit);
            T& made = chunk->emplace_back(std::forward<Arguments>(arguments)...);
            table.chunks.push_back(std::move(chunk));
            table.ends.push_back(table.ends.empty() ? 1 : table.ends.back() + 1);
            return made;
        }
        T& made =
            ownChunk(table, table.chunks.size() - 1).emplace_back(std::forward<Arguments>(arguments)...);
        ++table.ends.back();
        return made;
    }
    const_iterator insert(const_iterator at, T value) {
        const size_type position = at.position();
        if (position == size()) {
            emplace_back(std::move(value));
            return iteratorAt(position);
        }
        Table& table = ownTable();
        auto [chunk, offset] = locate(table, position);
        if (table.chunks[chunk]->size() >= chunkLimit) {
            split(table, chunk);
            if (const size_type left = table.chunks[chunk]->size(); offset >= left) {
                offset -= left;
                ++chunk;
            }
        }
        Chunk& items = ownChunk(table, chunk);
        items.insert(items.begin() + static_cast<difference_type>(offset), std::move(value));
        recount(table, chunk);
        return iteratorAt(position);
    }
    template <std::input_iterator Iterator>
    const_iterator insert(const_iterator at, Iterator first, Iterator last) {
        const size_type position = at.position();
        // Taken aside first: the range may be read once only, or be this list's own elements.
        std::vector<T> added(first, last);
        if (added.empty()) return iteratorAt(position);
        Table& table = ownTable();
        if (table.chunks.empty()) {
            table.chunks = chunksOf(std::move(added));
            recount(table, 0);
            return iteratorAt(position);
        }
        // The chunk the elements go into, with them, laid out again in chunks.
        const auto [chunk, offset] = position == table.ends.back()
                                         ? std::pair{table.chunks.size() - 1, table.chunks.back()->size()}
                                         : locate(table, position);
        const Chunk& old = *table.chunks[chunk];
        std::vector<T> joined;
        joined.reserve(old.size() + added.size());
        joined.insert(joined.end(), old.begin(), old.begin() + static_cast<difference_type>(offset));
        joined.insert(joined.end(), std::make_move_iterator(added.begin()),
                      std::make_move_iterator(added.end()));
        joined.insert(joined.end(), old.begin() + static_cast<difference_type>(offset), old.end());
        std::vector<ChunkPointer> replacing = chunksOf(std::move(joined));
        const size_type count = replacing.size();
        table.chunks.erase(table.chunks.begin() + static_cast<difference_type>(chunk));
        table.chunks.insert(table.chunks.begin() + static_cast<difference_type>(chunk),
                            std::make_move_iterator(replacing.begin()),
                            std::make_move_iterator(replacing.end()));
        table.ends.resize(table.chunks.size());
        recount(table, chunk);
        joinSmall(table, chunk + count - 1, chunk + count);
        return iteratorAt(position);
    }
    const_iterator erase(const_iterator at) { return erase(at, std::next(at)); }
    const_iterator erase(const_iterator first, const_iterator last) {
        const size_type from = first.position();
        const size_type to = last.position();
        if (from >= to) return iteratorAt(from);
        Table& table = ownTable();
        const auto [firstChunk, firstOffset] = locate(table, from);
        const auto [lastChunk, lastOffset] = locate(table, to - 1);
        // Chunks wholly removed are let go without a look; the two at the ends lose a part.
        bool dropped = false;
        for (size_type chunk = firstChunk; chunk <= lastChunk; ++chunk) {
            const size_type start = chunk == firstChunk ? firstOffset : 0;
            const size_type stop = chunk == lastChunk ? lastOffset + 1 : table.chunks[chunk]->size();
            if (start == 0 && stop == table.chunks[chunk]->size()) {
                table.chunks[chunk] = nullptr;
                dropped = true;
                continue;
            }
            Chunk& items = ownChunk(table, chunk, 0);
            items.erase(items.begin() + static_cast<difference_type>(start),
                        items.begin() + static_cast<difference_type>(stop));
        }
        if (dropped) {
            std::erase(table.chunks, nullptr);
            table.ends.resize(table.chunks.size());
        }
        if (table.chunks.empty()) {
            table_.reset();
            return {};
        }
        recount(table, firstChunk);
        joinSmall(table, firstChunk, firstChunk + 1);
        return iteratorAt(from);
    }
    void pop_back() { erase(std::prev(end())); }
    void clear() { table_.reset(); }

    // Removes the elements for which `matches` holds, as std::erase_if does for a vector; only a
    // list that has one is changed, and only its chunks that have one are copied when shared.
    // Each element is tested once.
    template <typename Predicate> size_type eraseIf(Predicate&& matches) {
        if (!table_) return 0;
        size_type removed = 0;
        for (size_type chunk = 0; chunk < table_->chunks.size(); ++chunk) {
            const Chunk& items = *table_->chunks[chunk];
            const auto hit = std::find_if(items.begin(), items.end(), std::ref(matches));
            if (hit == items.end()) continue;
            const auto offset = hit - items.begin();
            Chunk& own = ownChunk(ownTable(), chunk, 0);
            auto kept = own.begin() + offset;
            for (auto it = std::next(kept); it != own.end(); ++it)
                if (!matches(std::as_const(*it))) *kept++ = std::move(*it);
            removed += static_cast<size_type>(own.end() - kept);
            own.erase(kept, own.end());
        }
        if (removed == 0) return 0;
        Table& table = *table_;
        std::erase_if(table.chunks, [](const ChunkPointer& chunk) { return chunk->empty(); });
        if (table.chunks.empty()) {
            table_.reset();
            return removed;
        }
        table.ends.resize(table.chunks.size());
        recount(table, 0);
        joinSmall(table, 0, table.chunks.size());
        return removed;
    }

    // True when both lists hold the very same elements, unchanged since one was copied from
    // the other (so they are equal without looking at them).
    bool sharesWith(const SharedList& other) const { return table_ == other.table_; }

    // Chunks both lists share are equal without a look at their elements.
    friend bool operator==(const SharedList& a, const SharedList& b) {
        if (a.table_ == b.table_) return true;
        if (a.size() != b.size()) return false;
        if (a.table_->ends == b.table_->ends) {
            for (size_type chunk = 0; chunk < a.table_->chunks.size(); ++chunk) {
                const ChunkPointer& one = a.table_->chunks[chunk];
                const ChunkPointer& other = b.table_->chunks[chunk];
                if (one != other && *one != *other) return false;
            }
            return true;
        }
        return std::equal(a.begin(), a.end(), b.begin());
    }
    friend bool operator==(const SharedList& a, const std::vector<T>& b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }

  private:
    // Up to chunkLimit elements a chunk; a list that fits in one keeps its vector.
    static std::vector<ChunkPointer> chunksOf(std::vector<T>&& items) {
        std::vector<ChunkPointer> chunks;
        if (items.size() <= chunkLimit) {
            if (!items.empty()) chunks.push_back(std::make_shared<Chunk>(std::move(items)));
            return chunks;
        }
        chunks.reserve((items.size() + chunkLimit - 1) / chunkLimit);
        for (size_type start = 0; start < items.size(); start += chunkLimit) {
            const auto first = items.begin() + static_cast<difference_type>(start);
            const auto last =
                items.begin() + static_cast<difference_type>(std::min(items.size(), start + chunkLimit));
            chunks.push_back(
                std::make_shared<Chunk>(std::make_move_iterator(first), std::make_move_iterator(last)));
        }
        return chunks;
    }

    // The table to change: copied first when another list shares it (its chunks stay shared).
    Table& ownTable() {
        if (!table_)
            table_ = std::make_shared<Table>();
        else if (table_.use_count() > 1)
            table_ = std::make_shared<Table>(*table_);
        else
            // The last other owner let go on another thread: what it read comes before what
            // this one writes.
            std::atomic_thread_fence(std::memory_order_acquire);
        return *table_;
    }
    // A chunk of a table this list owns, to change: copied first when another table shares
    // it, with `room` for the elements the change adds so that adding them moves none again.
    static Chunk& ownChunk(Table& table, size_type chunk, size_type room = 1) {
        ChunkPointer& items = table.chunks[chunk];
        if (items.use_count() > 1) {
            auto copy = std::make_shared<Chunk>();
            copy->reserve(items->size() + room);
            copy->insert(copy->end(), items->begin(), items->end());
            items = std::move(copy);
        } else {
            // As for the table: the other tables that held this chunk have let go.
            std::atomic_thread_fence(std::memory_order_acquire);
        }
        return *items;
    }
    // The ends of the chunks from `chunk` on, after a change there.
    static void recount(Table& table, size_type chunk) {
        table.ends.resize(table.chunks.size());
        size_type end = chunk == 0 ? 0 : table.ends[chunk - 1];
        for (size_type i = chunk; i < table.chunks.size(); ++i)
            table.ends[i] = end += table.chunks[i]->size();
    }
    // The chunk and the offset in it of an element the table holds.
    static std::pair<size_type, size_type> locate(const Table& table, size_type position) {
        const size_type chunk = static_cast<size_type>(
            std::upper_bound(table.ends.begin(), table.ends.end(), position) - table.ends.begin());
        return {chunk, position - (chunk == 0 ? 0 : table.ends[chunk - 1])};
    }
    const_iterator iteratorAt(size_type position) const { return const_iterator::at(table_.get(), position); }

    // Halves a full chunk, so that an element can go into the middle of it.
    static void split(Table& table, size_type chunk) {
        Chunk& left = ownChunk(table, chunk, 0);
        const auto half = left.begin() + static_cast<difference_type>(left.size() / 2);
        auto right =
            std::make_shared<Chunk>(std::make_move_iterator(half), std::make_move_iterator(left.end()));
        left.erase(half, left.end());
        table.chunks.insert(table.chunks.begin() + static_cast<difference_type>(chunk) + 1, std::move(right));
        recount(table, chunk);
    }
    // Joins each pair of neighbours, from the one before `first` to the one at `last`, that
    // together hold no more than half a chunk: after any change no two neighbours are that
    // small, so the table has at most about four chunks per chunkLimit elements.
    static void joinSmall(Table& table, size_type first, size_type last) {
        size_type chunk = first == 0 ? 0 : first - 1;
        while (chunk + 1 < table.chunks.size() && chunk <= last) {
            const size_type joined = table.chunks[chunk]->size() + table.chunks[chunk + 1]->size();
            if (joined > chunkLimit / 2) {
                ++chunk;
                continue;
            }
            Chunk& into = ownChunk(table, chunk, table.chunks[chunk + 1]->size());
            const ChunkPointer& next = table.chunks[chunk + 1];
            into.insert(into.end(), next->begin(), next->end());
            table.chunks.erase(table.chunks.begin() + static_cast<difference_type>(chunk) + 1);
            if (last > 0) --last;
            recount(table, chunk);
        }
    }

    std::shared_ptr<Table> table_; // none when empty
};

// Removes the elements for which `matches` holds, as std::erase_if does for a vector; only a
// list that has one is changed (and only its chunks that have one are copied when shared).
template <typename T, typename Predicate> std::size_t eraseIf(SharedList<T>& list, Predicate matches) {
    return list.eraseIf(matches);
}

} // namespace tarvello
