#pragma once
// The five switches the program answers from a terminal before any window exists:
// "--enable-login-item" / "--disable-login-item", "--status", "--find QUERY" and
// "--demo PATH". Reading the arguments and carrying out a mode are kept apart from the
// services they use, so both are tested with fakes and a temporary data folder.
//
// Output is plain English, one line feed after every line.

#include "Index/FileRecord.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

namespace tarvello {

namespace commandline {

struct LoginItemMode {
    bool enable = false;
    friend bool operator==(const LoginItemMode&, const LoginItemMode&) = default;
};
struct StatusMode {
    friend bool operator==(const StatusMode&, const StatusMode&) = default;
};
struct FindMode {
    std::string query;
    friend bool operator==(const FindMode&, const FindMode&) = default;
};
struct DemoMode {
    std::string path;
    friend bool operator==(const DemoMode&, const DemoMode&) = default;
};

using Mode = std::variant<LoginItemMode, StatusMode, FindMode, DemoMode>;

// The first mode that applies, in the order login item, status, find, demo; nothing for an
// ordinary start. `arguments` are the process arguments after the program's name. "--find"
// and "--demo" count only with an argument after their first occurrence, whatever it is.
std::optional<Mode> parse(const std::vector<std::string>& arguments);

// The index of a data folder as the status and find modes see it: opened read-only for this
// mode alone, beside the running program that may be writing it.
class ModeIndex {
  public:
    virtual ~ModeIndex() = default;
    // The number of indexed files; nothing when the index cannot be read.
    virtual std::optional<std::int64_t> count() = 0;
    // The data folder, without a trailing slash.
    virtual std::string supportDir() const = 0;
    // A loosened search for at most `limit` files, best first.
    virtual std::vector<FileRecord> search(const std::string& query, int limit) = 0;
};

// What the modes need of the rest of the program.
class Services {
  public:
    virtual ~Services() = default;
    // Switches open-at-login; answers whether it is on afterwards.
    virtual bool setLoginItem(bool enable) = 0;
    // Why open-at-login did not come on.
    virtual std::string loginItemNote() = 0;
    // Null when the index is missing, unreadable or damaged.
    virtual std::unique_ptr<ModeIndex> openIndex() = 0;
    // Renders the panel with the sample rows into a PNG at `path`, printing its line to `out`;
    // returns the exit status.
    virtual int runDemo(const std::string& path, std::ostream& out) = 0;
};

// Carries out `mode` and returns the process's exit status.
int run(const Mode& mode, std::ostream& out, Services& services);

inline constexpr int findLimit = 12;
inline constexpr int findLines = 10;

} // namespace commandline
} // namespace tarvello
