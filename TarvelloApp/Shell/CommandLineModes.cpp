#include "Shell/CommandLineModes.h"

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

int runStatus(std::ostream& out, Services& services) {
    auto index = services.openIndex();
    if (!index) {
        out << "index unavailable\n";
        return 0;
    }
    out << "indexed=" << index->count() << " supportDir=" << index->supportDir() << "\n";
    return 0;
}

int runFind(const FindMode& mode, std::ostream& out, Services& services) {
    auto index = services.openIndex();
    if (!index) {
        return 0;
    }
    auto records = index->search(mode.query, findLimit);
    std::size_t lines = std::min<std::size_t>(records.size(), findLines);
    for (std::size_t i = 0; i < lines; ++i) {
        out << records[i].name << "    " << records[i].path << "\n";
    }
    return 0;
}

} // namespace

std::optional<Mode> parse(const std::vector<std::string>& arguments) {
    if (has(arguments, "--enable-login-item") || has(arguments, "--disable-login-item")) {
        return LoginItemMode{has(arguments, "--enable-login-item")};
    }
    if (has(arguments, "--status")) {
        return StatusMode{};
    }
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
