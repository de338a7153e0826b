#pragma once
// A named pipe with a program waiting to write into it, as a program that hands a message
// through its own pipe does: a child process blocked in opening the pipe for writing, until
// someone opens it for reading. Whoever opens the pipe, even without reading and without
// blocking, releases the writer; its message then goes nowhere (or the write fails with
// EPIPE) and the child ends. stillWaiting() tells whether that happened.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "Support/FileIO.h"

namespace tarvello::testing {

class WaitingPipeWriter {
  public:
    explicit WaitingPipeWriter(std::string path) : path_(std::move(path)) {
        if (::mkfifo(path_.c_str(), 0644) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            const int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd < 0) ::_exit(2);
            const char message[] = "a message for my own reader\n";
            ::_exit(::write(fd, message, sizeof message - 1) == sizeof message - 1 ? 0 : 3);
        }
        // Until the child sleeps in its open (or gives up).
        for (int i = 0; i < 200 && pid_ > 0 && state() != 'S'; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~WaitingPipeWriter() {
        if (pid_ <= 0 || ended_) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    WaitingPipeWriter(const WaitingPipeWriter&) = delete;
    WaitingPipeWriter& operator=(const WaitingPipeWriter&) = delete;

    bool started() const { return pid_ > 0; }
    const std::string& path() const { return path_; }

    // True while the writer still waits for a reader.
    bool stillWaiting() {
        if (pid_ <= 0 || ended_) return false;
        // A released writer may need a moment to end.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) ended_ = true;
        return !ended_;
    }

  private:
    char state() const {
        const auto stat = fileio::readRegularFileStart("/proc/" + std::to_string(pid_) + "/stat", 4096);
        if (!stat) return '?';
        const auto close = stat->rfind(')');
        return close != std::string::npos && close + 2 < stat->size() ? (*stat)[close + 2] : '?';
    }

    std::string path_;
    pid_t pid_ = -1;
    bool ended_ = false;
};

} // namespace tarvello::testing
