#include "Platform/Linux/DesktopLaunch.h"

#include "Platform/Linux/DesktopExec.h"
#include "Support/Text.h"

#include <array>

#include <sys/stat.h>

namespace tarvello::DesktopLaunch {

namespace {

struct Terminal {
    std::string_view desktop; // as XDG_CURRENT_DESKTOP names it, in lower case
    std::string_view program;
    std::string_view runs; // the argument after which it takes a program and its arguments
};

// Each desktop's own terminal, where it takes the program and its arguments one by one as
// they are (never as one line for a shell).
constexpr std::array desktopTerminals{
    Terminal{"gnome", "gnome-terminal", "--"},
    Terminal{"unity", "gnome-terminal", "--"},
    Terminal{"x-cinnamon", "gnome-terminal", "--"},
    Terminal{"budgie", "gnome-terminal", "--"},
    Terminal{"kde", "konsole", "-e"},
    Terminal{"xfce", "xfce4-terminal", "-x"},
    Terminal{"mate", "mate-terminal", "-x"},
};

// The system's terminal (Debian's alternative), which takes "-e" and then the program.
constexpr Terminal systemTerminal{"", "x-terminal-emulator", "-e"};

std::optional<Command> found(const Terminal& terminal, std::string_view searchPath) {
    const auto tool = DesktopExec::findProgram(std::string(terminal.program), searchPath);
    if (!tool) return std::nullopt;
    return Command{*tool, {std::string(terminal.runs)}, {}};
}

} // namespace

std::optional<Command> terminal(std::string_view searchPath, std::string_view currentDesktop) {
    for (const std::string& desktop : text::split(text::asciiLower(currentDesktop), U':'))
        for (const Terminal& own : desktopTerminals)
            if (own.desktop == desktop)
                if (auto command = found(own, searchPath)) return command;
    return found(systemTerminal, searchPath);
}

Plan plan(const DesktopEntry& entry, std::string_view searchPath, std::string_view currentDesktop) {
    if (!entry.isInstalled(searchPath)) return NoProgram{entry.tryExec};
    auto argv = DesktopExec::arguments(entry.exec);
    if (!argv) return NoCommandLine{};
    // An absolute name is taken as it is, so it is looked at here: a missing one is said as one
    // missing along the path is, not as the system's words for a failed start.
    const auto tool = DesktopExec::findProgram(argv->front(), searchPath);
    if (!tool || !DesktopExec::isProgram(*tool)) return NoProgram{argv->front()};
    argv->erase(argv->begin());
    // A relative Path has nothing to be relative to: the program starts where it would without.
    const bool inFolder = entry.path.starts_with('/');
    struct stat folder {};
    if (inFolder && (::stat(entry.path.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)))
        return NoFolder{entry.path};
    Command command{*tool, std::move(*argv), inFolder ? entry.path : std::string()};
    if (!entry.terminal) return command;
    auto inside = terminal(searchPath, currentDesktop);
    if (!inside) return NoTerminal{};
    inside->arguments.push_back(std::move(command.tool));
    inside->arguments.insert(inside->arguments.end(), command.arguments.begin(), command.arguments.end());
    inside->workingFolder = std::move(command.workingFolder);
    return *inside;
}

} // namespace tarvello::DesktopLaunch
