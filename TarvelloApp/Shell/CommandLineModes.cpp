/*
 * Turns the process arguments into at most one mode and carries that mode out, writing its answer
 * to the given stream. Parsing touches nothing but the arguments, and running reaches the index,
 * the login item and the demo only through the services object. An index that cannot be opened is
 * reported as text with exit status 0; only the demo chooses its own status.
 */
#include "Shell/CommandLineModes.h"

#include "Support/TerminalText.h"

#include <algorithm>

namespace tarvello::commandline {

namespace {

bool has(const std::vector<std::string>& arguments, const std::string& flag) {
    return std::find(arguments.begin(), arguments.end(), flag) != arguments.end();
}

// The argument after the first occurrence of `flag`, when there is one.
std::optional<std::string> valueAfter(const std::vector<std::string>& arguments, const std::string& flag) {
    auto it = std::find(arguments.begin(), arguments.end(), flag);
    if (it == arguments.end() || std::next(it) == arguments.end()) {
        return std::nullopt;
    }
    return *std::next(it);
}

// The wording depends on both the wish and the state afterwards, since either switch can fail. The
// exit status is 0 in all four cases, so a script has to read the line to learn the outcome.
int runLoginItem(const LoginItemMode& mode, std::ostream& out, Services& services) {
    bool on = services.setLoginItem(mode.enable);
    if (mode.enable) {
        if (on) {
            out << "login item enabled\n";
        } else {
            out << "login item not enabled: " << services.loginItemNote() << "\n";
        }
    } else {
        out << (on ? "login item still enabled\n" : "login item removed\n");
    }
    return 0;
}

constexpr const char* unavailable = "index unavailable\n";

int runStatus(std::ostream& out, Services& services) {
    auto index = services.openIndex();
    // A missing index and one that cannot be counted end in the same empty value, and so in the
    // same message.
    std::optional<std::int64_t> count = index ? index->count() : std::nullopt;
    if (!count) {
        out << unavailable;
        return 0;
    }
    out << "indexed=" << *count << " supportDir=" << index->supportDir() << "\n";
    return 0;
}

// Names and paths are printed escaped: a name may hold a line feed (which would split its
// row) or bytes a terminal obeys.
int runFind(const FindMode& mode, std::ostream& out, Services& services) {
    auto index = services.openIndex();
    if (!index) {
        out << unavailable;
        return 0;
    }
    auto records = index->search(mode.query, findLimit);
    // The search is asked for findLimit records but at most findLines are printed: 12 hits give 10
    // lines, 3 hits give 3.
    std::size_t lines = std::min<std::size_t>(records.size(), findLines);
    for (std::size_t i = 0; i < lines; ++i) {
        out << terminaltext::escaped(records[i].name) << "    " << terminaltext::escaped(records[i].path)
            << "\n";
    }
    return 0;
}

} // namespace

std::optional<Mode> parse(const std::vector<std::string>& arguments) {
    // Enabling wins when both login switches are given, because the mode's value only asks whether
    // the enabling one is present.
    if (has(arguments, "--enable-login-item") || has(arguments, "--disable-login-item")) {
        return LoginItemMode{has(arguments, "--enable-login-item")};
    }
    if (has(arguments, "--status")) {
        return StatusMode{};
    }
    // The next argument is taken even when it looks like a switch: "--find --demo" searches for
    // "--demo". A "--find" at the very end has no value and falls through to the demo check.
    if (auto query = valueAfter(arguments, "--find")) {
        return FindMode{*query};
    }
    if (auto path = valueAfter(arguments, "--demo")) {
        return DemoMode{*path};
    }
    return std::nullopt;
}

int run(const Mode& mode, std::ostream& out, Services& services) {
    int status = 0;
    if (auto* login = std::get_if<LoginItemMode>(&mode)) {
        status = runLoginItem(*login, out, services);
    } else if (std::holds_alternative<StatusMode>(mode)) {
        status = runStatus(out, services);
    } else if (auto* find = std::get_if<FindMode>(&mode)) {
        status = runFind(*find, out, services);
    } else if (auto* demo = std::get_if<DemoMode>(&mode)) {
        status = services.runDemo(demo->path, out);
    }
    out.flush();
    return status;
}

} // namespace tarvello::commandline
