#pragma once
// A regular file read as a stream, for a reader that takes its input piece by piece rather
// than as one string in memory. It is opened without blocking, so a pipe or device under
// the name never stalls the reader, and it ends after at most maxBytes.

#include <cstddef>
#include <istream>
#include <streambuf>
#include <string>

namespace tarvello {

class RegularFileStream : public std::istream {
  public:
    RegularFileStream(const std::string& path, std::size_t maxBytes);
    ~RegularFileStream() override;
    RegularFileStream(const RegularFileStream&) = delete;
    RegularFileStream& operator=(const RegularFileStream&) = delete;

    // Whether a regular file was opened.
    bool opened() const { return buffer_.fd >= 0; }
    // Whether the stream ended early: a read error, or more than maxBytes in the file.
    bool incomplete() const { return buffer_.failed || buffer_.tooLarge; }

  private:
    struct Buffer : std::streambuf {
        int fd = -1;
        std::size_t left = 0; // bytes still allowed
        bool failed = false;
        bool tooLarge = false;
        char data[65536];
        int_type underflow() override;
    };
    Buffer buffer_;
};

} // namespace tarvello
