#pragma once
// Whole-file writes of one path asked for one after another, such as exports to the file a
// user chose, that may run side by side: the newest asked for is the one left on disk. A write
// waits until the one before it to the same file has ended, and one with a newer write of
// that file asked for meanwhile is not made at all. Thread-safe.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace tarvello {

class NewestWrite {
  public:
    struct Turn {
        std::string file; // the file by its folder's identity and its name: one key per file
        std::uint64_t number = 0;
    };

    // Takes the next turn for writing `path`, in the order the writes are asked for.
    Turn ask(const std::string& path);
    // Runs `write` for the turn once no other write of the file runs, unless a newer turn of
    // the file was asked for meanwhile; false when it was passed over.
    bool run(const Turn& turn, const std::function<void()>& write);

  private:
    struct File {
        std::uint64_t newest = 0;
        std::shared_ptr<std::mutex> writing = std::make_shared<std::mutex>();
    };
    std::mutex lock_; // guards files_ and next_
    std::map<std::string, File> files_;
    std::uint64_t next_ = 0;
};

} // namespace tarvello
