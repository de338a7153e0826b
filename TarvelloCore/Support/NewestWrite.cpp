#include "Support/NewestWrite.h"

#include "Support/FileIO.h"
#include "Support/Paths.h"

namespace tarvello {

NewestWrite::Turn NewestWrite::ask(const std::string& path) {
    // Two spellings of one folder (a link to it, "..") name one file.
    const std::optional<std::string> folder = fileio::realPath(paths::parent(path));
    Turn turn{folder ? paths::join(*folder, paths::lastComponent(path)) : path, 0};
    const std::lock_guard hold(lock_);
    turn.number = ++next_;
    files_[turn.file].newest = turn.number;
    return turn;
}

bool NewestWrite::run(const Turn& turn, const std::function<void()>& write) {
    std::shared_ptr<std::mutex> writing;
    {
        const std::lock_guard hold(lock_);
        writing = files_[turn.file].writing;
    }
    const std::lock_guard turnOfFile(*writing);
    {
        const std::lock_guard hold(lock_);
        if (files_[turn.file].newest != turn.number) return false;
    }
    write();
    return true;
}

} // namespace tarvello
