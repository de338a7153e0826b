#pragma once
// The error of the file index and of the other SQLite stores: a database that
// cannot be opened, or a statement that failed. The message is SQLite's own.

#include <stdexcept>
#include <string>

namespace tarvello {

class IndexError : public std::runtime_error {
  public:
    enum class Kind { open, sql };

    static IndexError open(const std::string& message) { return IndexError(Kind::open, message); }
    static IndexError sql(const std::string& message) { return IndexError(Kind::sql, message); }

    Kind kind() const { return kind_; }
    // SQLite's text for the failure (what() gives the same text).
    std::string message() const { return what(); }

  private:
    IndexError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}

    Kind kind_;
};

} // namespace tarvello
