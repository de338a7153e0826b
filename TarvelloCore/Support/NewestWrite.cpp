#include "Support/NewestWrite.h"

#include "Support/FileIdentity.h"

namespace tarvello {

NewestWrite::Turn NewestWrite::ask(const std::string& path) {
    // One file by what its folder is: two spellings of one folder (a link to it, "..", a bind
    // mount of it) name one file. A folder that cannot be opened keeps the path as it is spelled.
    const std::optional<std::string> key = fileidentity::fileKey(path);
    Turn turn{key ? *key : "path:" + path, 0};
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
