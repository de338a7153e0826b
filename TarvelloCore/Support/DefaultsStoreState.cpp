#include "Support/DefaultsStoreState.h"

#include "Support/FileIO.h"
#include "Support/Paths.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <string_view>

namespace tarvello {

namespace {

// The size of the file made of lines of these sizes (fileText's).
std::size_t fileSize(std::size_t linesBytes, std::size_t keys) {
    return keys == 0 ? 3 : linesBytes + 2 * (keys - 1) + 5;
}

// The pieces of the whole file as written: pretty-printed, every key in order.
template <typename Entries> std::vector<std::string_view> filePieces(const Entries& entries) {
    if (entries.empty()) return {"{}\n"};
    std::vector<std::string_view> pieces;
    pieces.reserve(2 * entries.size() + 1);
    pieces.emplace_back("{\n");
    for (const auto& [key, entry] : entries) {
        if (pieces.size() > 1) pieces.emplace_back(",\n");
        pieces.emplace_back(*entry.lines);
    }
    pieces.emplace_back("\n}\n");
    return pieces;
}

// The whole file as one text, for a writer given by the owner.
template <typename Entries> std::string fileText(const Entries& entries) {
    std::string text;
    for (std::string_view piece : filePieces(entries))
        text += piece;
    return text;
}

template <typename Entries>
std::optional<std::string> writeFile(const std::string& path, const Entries& entries) {
    std::string folder = paths::parent(path);
    if (!folder.empty()) {
        if (std::optional<std::string> error = fileio::createPrivateFolder(folder)) return error;
    }
    return fileio::writeAtomically(path, filePieces(entries), 0600);
}

} // namespace

DefaultsStore::State::State(std::string path, FileWriter writer)
    : path_(std::move(path)), writer_(std::move(writer)) {}

DefaultsStore::State::~State() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (writerThread_.joinable()) writerThread_.join();
    flush();
}

void DefaultsStore::State::take(Entries entries) {
    std::lock_guard lock(mutex_);
    entries_ = std::move(entries);
    onDisk_ = entries_;
    ifWritten_.clear();
    linesBytes_ = 0;
    elementsTotal_ = 0;
    for (const auto& [key, entry] : entries_) {
        linesBytes_ += entry.lines->size();
        elementsTotal_ += entry.elements;
        touched_[key] = generation_;
    }
}

bool DefaultsStore::State::has(const std::string& key) const {
    std::lock_guard lock(mutex_);
    return entries_.contains(key);
}

std::optional<DefaultsStore::Text> DefaultsStore::State::getText(const std::string& key) const {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    return Text{it->second.lines, it->second.valueAt};
}

std::size_t DefaultsStore::State::storedBytes(const std::string& key) const {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(key);
    return it == entries_.end() ? 0 : it->second.lines->size();
}

bool DefaultsStore::State::fits(const std::string& key, std::size_t linesBytes, std::size_t elements) const {
    std::lock_guard lock(mutex_);
    return fitsLocked(key, linesBytes, elements);
}

bool DefaultsStore::State::fitsLocked(const std::string& key, const Prepared& prepared) const {
    return !prepared.tooDeep_ && fitsLocked(key, prepared.lines_->size(), prepared.elements_);
}

bool DefaultsStore::State::fitsLocked(const std::string& key, std::size_t linesBytes,
                                      std::size_t keyElements) const {
    std::size_t bytes = linesBytes_ + linesBytes;
    std::size_t keys = entries_.size() + 1;
    // The file's own object counts one.
    std::size_t elements = 1 + elementsTotal_ + keyElements;
    if (const auto it = entries_.find(key); it != entries_.end()) {
        bytes -= it->second.lines->size();
        --keys;
        elements -= it->second.elements;
    }
    return fileSize(bytes, keys) <= maxFileBytes && elements <= maxElements;
}

bool DefaultsStore::State::holdsOnDiskLocked(const Prepared& prepared) const {
    // A write would only give the file again (at each start, for the index's own marks). An
    // older change of the key still to be kept is not on disk yet: this one has to be kept
    // after it, or the older one would be written over it.
    const auto it = entries_.find(prepared.key_);
    return it != entries_.end() && !later_.contains(prepared.key_) && !encoding_.contains(prepared.key_) &&
           written_ == generation_ && *it->second.lines == *prepared.lines_;
}

void DefaultsStore::State::keepLocked(Prepared prepared) {
    Entry& entry = entries_[prepared.key_];
    if (entry.lines) linesBytes_ -= entry.lines->size();
    linesBytes_ += prepared.lines_->size();
    elementsTotal_ = elementsTotal_ - entry.elements + prepared.elements_;
    entry = Entry{std::move(prepared.lines_), prepared.valueAt_, prepared.elements_};
    touched_[prepared.key_] = generation_ + 1; // the generation of the snapshot that follows
    ifWritten_.erase(prepared.key_);           // a newer change of the key wins over it
}

void DefaultsStore::State::supersedeLocked(const std::string& key, std::uint64_t generation) {
    const auto it = later_.find(key);
    if (it == later_.end()) return;
    for (Ended& ended : it->second.ended)
        waiting_.emplace_back(generation, endedAsWritten(std::move(ended)));
    later_.erase(it);
}

DefaultsStore::State::Snapshot DefaultsStore::State::snapshotLocked() {
    Snapshot snapshot;
    snapshot.generation = ++generation_;
    snapshot.entries = entries_; // each key's lines shared, not copied
    return snapshot;
}

DefaultsStore::Written DefaultsStore::State::endedAsWritten(Ended ended) {
    return [ended = std::move(ended)](const std::optional<WriteFailed>& failure) {
        ended(failure ? std::optional<Failure>(*failure) : std::nullopt);
    };
}

std::optional<DefaultsStore::Failure> DefaultsStore::State::putAndWrite(Prepared prepared) {
    Snapshot snapshot;
    {
        std::lock_guard lock(mutex_);
        if (holdsOnDiskLocked(prepared)) return std::nullopt;
        const std::string key = prepared.key_;
        if (!fitsLocked(key, prepared)) return TooLarge{};
        keepLocked(std::move(prepared));
        snapshot = snapshotLocked();
        supersedeLocked(key, snapshot.generation);
    }
    if (std::optional<std::string> error = write(snapshot)) return WriteFailed{std::move(*error)};
    return std::nullopt;
}

std::optional<DefaultsStore::TooLarge> DefaultsStore::State::put(Prepared prepared, Written written,
                                                                 bool ifWritten) {
    {
        std::lock_guard lock(mutex_);
        if (holdsOnDiskLocked(prepared)) {
            if (written) written(std::nullopt);
            return std::nullopt;
        }
        if (!fitsLocked(prepared.key_, prepared)) return TooLarge{};
        const std::string key = prepared.key_;
        keepLocked(std::move(prepared));
        writeLaterLocked();
        supersedeLocked(key, pending_->generation);
        if (ifWritten)
            ifWritten_[key] = pending_->generation;
        else
            ifWritten_.erase(key);
        if (written) waiting_.emplace_back(pending_->generation, std::move(written));
    }
    wake_.notify_all();
    return std::nullopt;
}

void DefaultsStore::State::writeLaterLocked() {
    pending_ = snapshotLocked();
    if (!writerThread_.joinable()) writerThread_ = std::thread([this] { writeLoop(); });
}

void DefaultsStore::State::putLater(const std::string& key, std::function<Prepared()> encode, Ended ended) {
    {
        std::lock_guard lock(mutex_);
        Later& later = later_[key];
        later.encode = std::move(encode);
        if (ended) later.ended.push_back(std::move(ended));
        if (!writerThread_.joinable()) writerThread_ = std::thread([this] { writeLoop(); });
    }
    wake_.notify_all();
}

void DefaultsStore::State::encodeLater() {
    std::map<std::string, Later, std::less<>> later;
    std::uint64_t from = 0;
    {
        std::lock_guard lock(mutex_);
        later.swap(later_);
        from = generation_;
        for (const auto& [key, change] : later)
            encoding_.insert(key);
    }
    for (auto& [key, change] : later) {
        std::optional<Prepared> prepared;
        try {
            prepared = change.encode();
        } catch (const std::exception&) {
            // an encoding failure leaves the old value
        }
        change.encode = nullptr; // what it encoded is let go before the write
        std::optional<Failure> refused;
        {
            std::lock_guard lock(mutex_);
            encoding_.erase(key);
            const auto touched = touched_.find(key);
            if (touched != touched_.end() && touched->second > from) {
                // Set since it was handed over: it ends as that newer change does.
                if (touched->second > written_) {
                    for (Ended& ended : change.ended)
                        waiting_.emplace_back(touched->second, endedAsWritten(std::move(ended)));
                    continue;
                }
            } else if (prepared && !fitsLocked(key, *prepared)) {
                refused = TooLarge{};
            } else if (prepared) {
                keepLocked(std::move(*prepared));
                pending_ = snapshotLocked();
                for (Ended& ended : change.ended)
                    waiting_.emplace_back(pending_->generation, endedAsWritten(std::move(ended)));
                continue;
            }
        }
        for (Ended& ended : change.ended)
            ended(refused);
    }
}

void DefaultsStore::State::flush() {
    std::lock_guard writing(writeMutex_);
    encodeLater();
    std::optional<Snapshot> snapshot;
    {
        std::lock_guard lock(mutex_);
        snapshot = std::exchange(pending_, std::nullopt);
    }
    if (!snapshot || snapshot->generation <= written_) return;
    (void)writeLocked(std::move(*snapshot));
}

void DefaultsStore::State::writeLoop() {
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return pending_ || !later_.empty() || stopping_; });
            if (!pending_ && later_.empty()) return; // stopping: the destructor flushes what is left
        }
        flush();
    }
}

std::optional<std::string> DefaultsStore::State::write(const Snapshot& snapshot) {
    std::lock_guard writing(writeMutex_);
    if (snapshot.generation <= written_) return std::nullopt; // a newer change is on disk already
    return writeLocked(snapshot);
}

std::optional<std::string> DefaultsStore::State::writeLocked(Snapshot snapshot) {
    {
        // Taken before a failed write took a change back: it would write that change after all.
        std::lock_guard lock(mutex_);
        if (snapshot.generation <= takenBackAt_) snapshot = snapshotLocked();
    }
    const std::optional<std::string> error =
        writer_ ? writer_(path_, fileText(snapshot.entries)) : writeFile(path_, snapshot.entries);
    // Only what reached the disk counts as written: after a failed write an older change still
    // waiting is written itself rather than told a newer one holds it.
    if (!error) written_ = snapshot.generation;
    // The prepared changes this write holds learn how it ended; still under the write lock, so
    // flush() returns only after they have been told, and a change kept only if written is
    // taken back before they are.
    std::vector<std::pair<std::uint64_t, Written>> told;
    {
        std::lock_guard lock(mutex_);
        settleIfWrittenLocked(snapshot, error.has_value());
        const auto held = std::partition(waiting_.begin(), waiting_.end(),
                                         [&](const auto& w) { return w.first > snapshot.generation; });
        told.assign(std::make_move_iterator(held), std::make_move_iterator(waiting_.end()));
        waiting_.erase(held, waiting_.end());
    }
    const std::optional<WriteFailed> failure =
        error ? std::optional<WriteFailed>(WriteFailed{*error}) : std::nullopt;
    for (auto& [generation, written] : told)
        written(failure);
    return error;
}

void DefaultsStore::State::settleIfWrittenLocked(const Snapshot& snapshot, bool failed) {
    if (!failed) onDisk_ = snapshot.entries;
    bool tookBack = false;
    for (auto it = ifWritten_.begin(); it != ifWritten_.end();) {
        if (it->second > snapshot.generation) { // not in this write
            ++it;
            continue;
        }
        if (failed) {
            // The key goes back to what the file holds, before any other write is made.
            const std::string& key = it->first;
            if (const auto kept = entries_.find(key); kept != entries_.end()) {
                linesBytes_ -= kept->second.lines->size();
                elementsTotal_ -= kept->second.elements;
                entries_.erase(kept);
            }
            if (const auto held = onDisk_.find(key); held != onDisk_.end()) {
                entries_.insert(*held);
                linesBytes_ += held->second.lines->size();
                elementsTotal_ += held->second.elements;
            }
            // As the file holds it: a change handed over since (putLater) is kept after it.
            touched_[key] = written_;
            tookBack = true;
        }
        it = ifWritten_.erase(it);
    }
    if (!tookBack) return;
    takenBackAt_ = generation_;
    if (pending_) pending_ = snapshotLocked();
}

bool DefaultsStore::State::eraseLocked(const std::string& key) {
    const auto it = entries_.find(key);
    // A key still to be kept counts as there: its removal has to overtake that change.
    if (it == entries_.end() && !later_.contains(key) && !encoding_.contains(key)) return false;
    if (it != entries_.end()) {
        linesBytes_ -= it->second.lines->size();
        elementsTotal_ -= it->second.elements;
        entries_.erase(it);
    }
    touched_[key] = generation_ + 1;
    ifWritten_.erase(key);
    return true;
}

std::optional<std::string> DefaultsStore::State::remove(const std::string& key) {
    Snapshot snapshot;
    {
        std::lock_guard lock(mutex_);
        if (!eraseLocked(key)) return std::nullopt;
        snapshot = snapshotLocked();
        supersedeLocked(key, snapshot.generation);
    }
    return write(snapshot);
}

void DefaultsStore::State::removeAndWriteLater(const std::string& key) {
    {
        std::lock_guard lock(mutex_);
        if (!eraseLocked(key)) return;
        writeLaterLocked();
        supersedeLocked(key, pending_->generation);
    }
    wake_.notify_all();
}

} // namespace tarvello
