#pragma once
// The error of the file index and of the other SQLite stores: a database that
// cannot be opened, or a statement that failed. The message is SQLite's own, and
// so is the result code when SQLite gave one.

#include <stdexcept>
#include <string>

namespace tarvello {

class IndexError : public std::runtime_error {
  public:
    enum class Kind { open, sql };

    // `code` is SQLite's (extended) result code; 0 when none is known.
    static IndexError open(const std::string& message, int code = 0) {
        return IndexError(Kind::open, message, code);
    }
    static IndexError sql(const std::string& message, int code = 0) {
        return IndexError(Kind::sql, message, code);
    }

    Kind kind() const { return kind_; }
    int code() const { return code_; }
    // The primary result code (SQLITE_FULL, SQLITE_CORRUPT, …): the low byte of the code.
    int primaryCode() const { return code_ & 0xff; }
    // SQLite's text for the failure (what() gives the same text).
    std::string message() const { return what(); }

  private:
    IndexError(Kind kind, const std::string& message, int code)
        : std::runtime_error(message), kind_(kind), code_(code) {}

    Kind kind_;
    int code_ = 0;
};

} // namespace tarvello
