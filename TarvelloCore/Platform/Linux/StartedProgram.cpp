#include "Platform/Linux/StartedProgram.h"

#include "Platform/Linux/DesktopExec.h"

#include <algorithm>
#include <array>
#include <filesystem>

namespace tarvello::StartedProgram {
namespace {

using Words = std::vector<DesktopExec::Word>;

// Wrappers inside wrappers deeper than this are left as they are.
constexpr int maxWrappers = 8;

std::string fileName(const std::string& program) {
    return std::filesystem::path(program).filename().string();
}

DesktopExec::Word plain(std::string text) {
    return DesktopExec::Word{std::move(text), false, false};
}

// The words of `env -S`'s string: split at blanks, quotes undone. Nothing for what this does
// not read as env would (a backslash escape, a variable).
std::optional<Words> splitString(const std::string& value) {
    Words found;
    std::string current;
    bool inWord = false;
    char quote = 0;
    for (const char c : value) {
        if (c == '\\' || c == '$') return std::nullopt;
        if (quote) {
            if (c == quote)
                quote = 0;
            else
                current += c;
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord) found.push_back(plain(std::move(current)));
            current.clear();
            inWord = false;
        } else if (c == '\'' || c == '"') {
            quote = c;
            inWord = true;
        } else {
            current += c;
            inWord = true;
        }
    }
    if (quote) return std::nullopt;
    if (inWord) found.push_back(plain(std::move(current)));
    return found;
}

// What `env` runs: its switches and NAME=VALUE assignments taken off, as GNU env reads them
// (-i, -0, -v, -u NAME, -C FOLDER, -S STRING, their long forms, "--"). `words` start with env
// itself. Nothing when a switch is not known here, a word before the program holds a field
// code, or no program follows.
std::optional<Words> throughEnv(Words words) {
    std::size_t at = 1;
    // A switch that takes a value, in its long form; its value is handled by the caller.
    const auto withValue = [](const std::string& word, const char* name) {
        return word == name || word.starts_with(std::string(name) + "=");
    };
    while (at < words.size()) {
        const DesktopExec::Word word = words[at];
        if (word.fieldCode) return std::nullopt;
        const std::string& w = word.text;
        if (w == "--") {
            ++at;
            break;
        }
        if (w == "-" || w == "--ignore-environment" || w == "--null" || w == "--debug" ||
            w == "--list-signal-handling" || withValue(w, "--block-signal") ||
            withValue(w, "--default-signal") || withValue(w, "--ignore-signal")) {
            ++at;
            continue;
        }
        std::optional<std::string> split; // the string of -S, to read in place of the switch
        bool takesNext = false;           // the switch's value is the next word
        bool splitsNext = false;          // that value is the string of -S
        if (withValue(w, "--unset") || withValue(w, "--chdir") || withValue(w, "--split-string")) {
            const auto equals = w.find('=');
            const bool splits = w.starts_with("--split-string");
            if (equals == std::string::npos) {
                takesNext = true;
                splitsNext = splits;
            } else if (splits) {
                split = w.substr(equals + 1);
            }
        } else if (w.size() > 1 && w[0] == '-' && w[1] != '-') {
            // Short switches may be joined ("-iv"); one that takes a value ends the word, its
            // value the rest of the word or else the next one.
            for (std::size_t i = 1; i < w.size(); ++i) {
                const char letter = w[i];
                if (letter == 'i' || letter == '0' || letter == 'v') continue;
                if (letter != 'u' && letter != 'C' && letter != 'S') return std::nullopt;
                const std::string value = w.substr(i + 1);
                takesNext = value.empty();
                splitsNext = takesNext && letter == 'S';
                if (letter == 'S' && !value.empty()) split = value;
                break;
            }
        } else if (w.starts_with("-")) {
            return std::nullopt; // a switch not known here
        } else {
            break; // an assignment or the program
        }
        std::size_t after = at + 1;
        if (takesNext) {
            if (after >= words.size() || words[after].fieldCode) return std::nullopt;
            if (splitsNext) split = words[after].text;
            ++after;
        }
        if (split) {
            const auto inserted = splitString(*split);
            if (!inserted) return std::nullopt;
            words.erase(words.begin() + static_cast<long>(at), words.begin() + static_cast<long>(after));
            words.insert(words.begin() + static_cast<long>(at), inserted->begin(), inserted->end());
            continue; // what the string holds is read as env's own words
        }
        at = after;
    }
    while (at < words.size() && words[at].text.find('=') != std::string::npos) {
        if (words[at].fieldCode) return std::nullopt;
        ++at;
    }
    if (at >= words.size() || words[at].fieldCode || words[at].text.empty()) return std::nullopt;
    return Words(words.begin() + static_cast<long>(at), words.end());
}

bool isShell(const std::string& name) {
    static constexpr std::array<std::string_view, 6> shells{"sh", "bash", "dash", "ksh", "mksh", "zsh"};
    return std::find(shells.begin(), shells.end(), name) != shells.end();
}

// The words of a shell command that is one `exec` of a program and nothing else:
// plain words, words in single or double quotes, and the parameters "$0", "$@" and "$1" to "$9"
// in double quotes, taken from `parameters` ($0 first); one whose value is not known (at
// or after a field code, which may stand for no word or many) is a word that holds a field code.
// Nothing for anything the shell would read otherwise (another command, a redirection, a
// variable, a pattern, an escape).
std::optional<Words> execCommand(const std::string& command, const Words& parameters) {
    const DesktopExec::Word& zero = parameters.front();
    const Words positional(parameters.begin() + 1, parameters.end());
    Words found;
    std::string current;
    bool inWord = false;
    bool holdsCode = false;
    const auto finish = [&] {
        if (inWord) found.push_back(DesktopExec::Word{std::move(current), holdsCode, false});
        current.clear();
        inWord = false;
        holdsCode = false;
    };
    // The positional parameters known for sure: those before the first field code.
    std::size_t known = 0;
    while (known < positional.size() && !positional[known].onlyFieldCode)
        ++known;
    for (std::size_t i = 0; i < command.size(); ++i) {
        const char c = command[i];
        if (c == ' ' || c == '\t') {
            finish();
            continue;
        }
        if (c == '\'') {
            const auto close = command.find('\'', i + 1);
            if (close == std::string::npos) return std::nullopt;
            current += command.substr(i + 1, close - i - 1);
            inWord = true;
            i = close;
            continue;
        }
        if (c == '"') {
            const auto close = command.find('"', i + 1);
            if (close == std::string::npos) return std::nullopt;
            const std::string inside = command.substr(i + 1, close - i - 1);
            const bool whole = !inWord && (close + 1 == command.size() || command[close + 1] == ' ' ||
                                           command[close + 1] == '\t');
            if (whole && inside == "$@") {
                for (std::size_t p = 0; p < positional.size(); ++p)
                    found.push_back(positional[p]);
                i = close;
                continue;
            }
            if (whole && inside == "$0") {
                found.push_back(zero);
                i = close;
                continue;
            }
            if (whole && inside.size() == 2 && inside[0] == '$' && inside[1] >= '1' && inside[1] <= '9') {
                const std::size_t index = static_cast<std::size_t>(inside[1] - '1');
                if (index < known)
                    found.push_back(positional[index]);
                else if (known == positional.size())
                    found.push_back(plain("")); // unset: an empty word
                else
                    // One word still, whatever the launcher puts there.
                    found.push_back(DesktopExec::Word{"", true, false});
                i = close;
                continue;
            }
            if (inside.find_first_of("$`\\") != std::string::npos) return std::nullopt;
            current += inside;
            inWord = true;
            continue;
        }
        if (std::string_view(";&|<>()`$\\*?[]{}\n").find(c) != std::string_view::npos) return std::nullopt;
        if (!inWord && (c == '~' || c == '#' || c == '!')) return std::nullopt;
        current += c;
        inWord = true;
    }
    finish();
    if (found.size() < 2 || found.front().text != "exec" || found.front().fieldCode) return std::nullopt;
    std::size_t program = 1;
    if (found[program].text == "--") ++program;
    // A word with "=" before the program would be an assignment; "exec -a NAME" is bash's own.
    if (program >= found.size() || found[program].fieldCode || found[program].text.empty() ||
        found[program].text.starts_with("-") || found[program].text.find('=') != std::string::npos)
        return std::nullopt;
    return Words(found.begin() + static_cast<long>(program), found.end());
}

// What a shell started with `-c "exec …"` runs. `words` start with the shell itself; its
// switches before the command are -c and ones that change nothing here (-e, -f, -u). Nothing
// when it is started otherwise (a script), or the command is not one exec.
std::optional<Words> throughShell(const Words& words) {
    std::size_t at = 1;
    bool command = false;
    for (; at < words.size(); ++at) {
        const auto& w = words[at];
        if (w.fieldCode) return std::nullopt;
        if (w.text == "--") {
            ++at;
            break;
        }
        if (w.text.size() < 2 || w.text[0] != '-') break;
        if (w.text.find_first_not_of("cefu", 1) != std::string::npos) return std::nullopt;
        if (w.text.find('c') != std::string::npos) command = true;
    }
    if (!command || at >= words.size() || words[at].fieldCode) return std::nullopt;
    // After the command: $0 (the shell's own name where none is given), then $1 and on.
    Words parameters{at + 1 < words.size() ? words[at + 1] : plain(words.front().text)};
    if (parameters.front().fieldCode) return std::nullopt;
    if (at + 2 < words.size())
        parameters.insert(parameters.end(), words.begin() + static_cast<long>(at) + 2, words.end());
    return execCommand(words[at].text, parameters);
}

} // namespace

std::optional<Started> of(std::string_view exec) {
    auto words = DesktopExec::words(exec);
    if (!words || words->empty()) return std::nullopt;
    for (int wrapper = 0; wrapper < maxWrappers; ++wrapper) {
        const std::string name = fileName(words->front().text);
        std::optional<Words> inner;
        if (name == "env")
            inner = throughEnv(*words);
        else if (isShell(name))
            inner = throughShell(*words);
        if (!inner) break;
        words = std::move(inner);
    }
    Started started;
    started.program = words->front().text;
    for (std::size_t i = 1; i < words->size(); ++i)
        if (!(*words)[i].fieldCode) started.fixed.push_back((*words)[i].text);
    return started;
}

bool runsWhatItIsGiven(std::string_view programName) {
    // Versions are part of many interpreters' names ("python3.12", "perl5.38", "tclsh8.6").
    const auto end = programName.find_last_not_of("0123456789.-");
    const std::string_view bare =
        end == std::string_view::npos ? programName : programName.substr(0, end + 1);
    static constexpr std::array<std::string_view, 36> runners{
        "sh",      "bash", "dash",   "ksh",         "mksh",  "zsh",     "fish",   "csh",    "tcsh",
        "busybox", "env",  "python", "pypy",        "perl",  "ruby",    "node",   "nodejs", "deno",
        "bun",     "java", "mono",   "dotnet",      "wine",  "wine64",  "lua",    "luajit", "php",
        "tclsh",   "wish", "gjs",    "gjs-console", "guile", "Rscript", "racket", "pwsh",   "electron"};
    return std::find(runners.begin(), runners.end(), bare) != runners.end();
}

bool commandLineTellsIt(const Started& started) {
    if (!runsWhatItIsGiven(fileName(started.program))) return true;
    return std::any_of(started.fixed.begin(), started.fixed.end(),
                       [](const std::string& word) { return !DesktopExec::isBareSwitch(word); });
}

} // namespace tarvello::StartedProgram
