#include "Support/RegularFileStream.h"

#include "Support/FileIO.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvello {

RegularFileStream::RegularFileStream(const std::string& path, std::size_t maxBytes) : std::istream(nullptr) {
    rdbuf(&buffer_);
    int fd = fileio::openRegularFile(path);
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) != 0) {
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) {
        setstate(std::ios::failbit);
        return;
    }
    buffer_.fd = fd;
    buffer_.left = maxBytes;
    // A file that says it is larger is not read at all.
    if (static_cast<std::size_t>(st.st_size) > maxBytes) buffer_.tooLarge = true;
}

RegularFileStream::~RegularFileStream() {
    if (buffer_.fd >= 0) ::close(buffer_.fd);
}

RegularFileStream::Buffer::int_type RegularFileStream::Buffer::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (fd < 0 || failed || tooLarge) return traits_type::eof();
    // One byte past the limit is asked for, to tell a file of exactly maxBytes from a larger one.
    const std::size_t want = std::min(sizeof data, left + 1);
    ssize_t n;
    do {
        n = ::read(fd, data, want);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        failed = true;
        return traits_type::eof();
    }
    if (n == 0) return traits_type::eof();
    if (static_cast<std::size_t>(n) > left) {
        tooLarge = true;
        return traits_type::eof();
    }
    left -= static_cast<std::size_t>(n);
    setg(data, data, data + n);
    return traits_type::to_int_type(*gptr());
}

} // namespace tarvello
