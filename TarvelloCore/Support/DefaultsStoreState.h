#pragma once
// What the defaults store keeps between calls: each key as its lines of the file, the changes
// handed over still to be encoded or written, and the writer thread that encodes and writes
// them. Only the store's own files include this; its callers need only DefaultsStore.h.
//
// Every change of a key is numbered by the snapshot of the file that first holds it (a
// generation), so the writer always writes the newest values and a change learns how the
// write that holds it ended. A change of a key made while an older one of the same key waits
// to be encoded, or is being encoded, wins over it: the older one is never kept after it.

#include "Support/DefaultsStore.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tarvello {

class DefaultsStore::State {
  public:
    // One key as the file holds it.
    struct Entry {
        std::shared_ptr<const std::string> lines;
        std::size_t valueAt = 0;  // where the value begins in lines
        std::size_t elements = 0; // the values under the key
    };
    using Entries = std::map<std::string, Entry, std::less<>>;

    State(std::string path, FileWriter writer);
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    // Stops the writer thread, then writes what is still to be written.
    ~State();

    // Takes the keys as read from the file, in place of every key kept.
    void take(Entries entries);

    bool has(const std::string& key) const;
    std::optional<Text> getText(const std::string& key) const;
    std::size_t storedBytes(const std::string& key) const;
    bool fits(const std::string& key, std::size_t linesBytes, std::size_t elements) const;

    // Keeps the value and writes the file before returning, as DefaultsStore::put(key, value).
    std::optional<Failure> putAndWrite(Prepared prepared);
    // Keeps the value and has the writer thread write the file, as DefaultsStore::put(prepared);
    // `ifWritten`: as DefaultsStore::putIfWritten, taken back when the write that holds it fails.
    std::optional<TooLarge> put(Prepared prepared, Written written, bool ifWritten = false);
    void putLater(const std::string& key, std::function<Prepared()> encode, Ended ended);
    std::optional<std::string> remove(const std::string& key);
    void removeAndWriteLater(const std::string& key);
    void flush();

  private:
    // Every key in order, as of one change.
    struct Snapshot {
        std::uint64_t generation = 0;
        Entries entries;
    };
    // A change of one key still to be encoded, and who waits for it.
    struct Later {
        std::function<Prepared()> encode;
        std::vector<Ended> ended;
    };

    // Whether the file with `lines` in place of the key's lines would be one the store reads.
    bool fitsLocked(const std::string& key, const Prepared& prepared) const;
    // The same for lines of this size holding this many values.
    bool fitsLocked(const std::string& key, std::size_t linesBytes, std::size_t elements) const;
    // Whether the file holds this very value already, with every change on disk and no older
    // change of the key waiting or being encoded (which a write of this one must overtake).
    bool holdsOnDiskLocked(const Prepared& prepared) const;
    // Takes the prepared value in.
    void keepLocked(Prepared prepared);
    // A change of the key still to be encoded is replaced by one made now: those waiting for it
    // wait for this one's write.
    void supersedeLocked(const std::string& key, std::uint64_t generation);
    Snapshot snapshotLocked();
    static Written endedAsWritten(Ended ended);
    // Takes the key out; false when it is missing and no change of it waits or is being encoded.
    bool eraseLocked(const std::string& key);
    // Hands the newest values to the writer thread.
    void writeLaterLocked();
    // Encodes the changes handed over, keeping each or refusing it; under writeMutex_.
    void encodeLater();
    // Writes the snapshot unless a newer one is already written; one write at a time. Tells
    // the changes waiting for a write of this generation or older how it ended.
    std::optional<std::string> write(const Snapshot& snapshot);
    // The write itself, under writeMutex_. A snapshot taken before a failed write was taken
    // back is taken again, so no write holds what was taken back.
    std::optional<std::string> writeLocked(Snapshot snapshot);
    // After the write of the snapshot: what the file holds now, and each change kept only if
    // written that it held, kept or (`failed`) taken back.
    void settleIfWrittenLocked(const Snapshot& snapshot, bool failed);
    void writeLoop();

    const std::string path_;
    const FileWriter writer_;
    mutable std::mutex mutex_; // guards the entries, pending_, later_, encoding_ and stopping_
    Entries entries_;
    std::size_t linesBytes_ = 0;
    std::size_t elementsTotal_ = 0;
    std::uint64_t generation_ = 0;
    std::optional<Snapshot> pending_; // the newest change the writer thread has still to write
    std::map<std::string, Later, std::less<>> later_; // changes still to be encoded, by key
    // The keys whose change encodeLater() has taken from later_ and not yet kept or refused.
    std::set<std::string, std::less<>> encoding_;
    // The generation of the snapshot that first holds each key's last change (or removal).
    std::map<std::string, std::uint64_t, std::less<>> touched_;
    std::vector<std::pair<std::uint64_t, Written>> waiting_; // prepared changes by generation, until written
    // What the file holds, as of the last write that reached the disk (or the read at start).
    Entries onDisk_;
    // The changes kept only if written (putIfWritten), by key: the generation that holds each.
    std::map<std::string, std::uint64_t, std::less<>> ifWritten_;
    // The newest generation taken before a change was taken back: no write holds it.
    std::uint64_t takenBackAt_ = 0;
    bool stopping_ = false;
    std::condition_variable wake_;
    std::mutex writeMutex_; // taken before mutex_ when both are held
    // The newest generation a write put on disk; changed under writeMutex_, read under either.
    std::atomic<std::uint64_t> written_ = 0;
    std::thread writerThread_;
};

} // namespace tarvello
