/*
 * Switches open-at-login by writing or removing one desktop entry in the autostart folder. No
 * on/off flag is kept in memory: isEnabled reads the file each time, and set ends by asking it, so
 * the answer reflects what is on disk. The entry's Exec line passes through execArgument, which
 * makes any path a single argument.
 */
#include "Shell/LoginItem.h"

#include "Localization/Localization.h"
#include "Platform/Linux/DesktopEntry.h"
#include "Support/FileIO.h"
#include "Support/Paths.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace tarvello {

namespace {
constexpr mode_t fileMode = 0644; // the desktop reads it as any other user's autostart entry
} // namespace

LoginItem::LoginItem(std::string configHome, std::string executable)
    : configHome_(std::move(configHome)), executable_(std::move(executable)) {}

LoginItem LoginItem::forThisUser() {
    std::string executable = "/usr/bin/tarvello";
    char buffer[4096];
    // readlink adds no terminating zero, so the returned length bounds the text. If it fails, the
    // path above stays.
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length > 0) executable.assign(buffer, static_cast<std::size_t>(length));
    return LoginItem(paths::xdgConfigHome(), executable);
}

std::string LoginItem::filePath() const {
    return paths::join(paths::join(configHome_, "autostart"), "tarvello.desktop");
}

bool LoginItem::isEnabled() const {
    const auto entry = DesktopEntry::read(filePath());
    return entry && entry->type == "Application" && !entry->hidden && !entry->exec.empty();
}

// The result is the state afterwards, not success: a successful set(false) returns false.
// lastError() tells whether the last call failed.
bool LoginItem::set(bool on) {
    lastError_.reset();
    // What a write cut short (a kill, a logout) left in the autostart folder goes: the file is
    // written by nothing else.
    fileio::removeUnfinishedWrites(filePath(), fileMode);
    if (on) {
        const std::string folder = paths::parent(filePath());
        auto error = fileio::createFolders(folder, 0755);
        // Written only once the folder exists, so the first error is the one kept.
        if (!error) error = fileio::writeAtomically(filePath(), fileText(executable_), fileMode);
        lastError_ = std::move(error);
    } else if (std::remove(filePath().c_str()) != 0 && errno != ENOENT) {
        lastError_ = std::strerror(errno);
    }
    if (lastError_) std::fprintf(stderr, "Tarvello login item: %s\n", lastError_->c_str());
    return isEnabled();
}

std::string LoginItem::approvalNote() {
    return l10n::tr("The desktop did not turn this on. Check that the autostart folder can be written and try again.");
}

// Two layers of escaping, undone by a reader in reverse order. The path /opt/a$b first becomes
// "/opt/a\$b" in quotes, then "/opt/a\\$b" in the file. A percent sign is doubled, since a single
// one starts a field code. An empty argument becomes a pair of quotes, or it would vanish from the
// line.
std::string LoginItem::execArgument(const std::string& argument) {
    static constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`=%";
    if (!argument.empty() && argument.find_first_of(reserved) == std::string::npos) return argument;
    // Quoted, with the quoting escapes; then every backslash doubled for the key's string escapes.
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += '"';
    std::string value;
    for (char c : quoted) {
        if (c == '\\') value += '\\';
        // A raw line break would end the Exec key, so it is written as backslash and n. This
        // backslash belongs to the string escapes alone and is not doubled.
        if (c == '\n') {
            value += "\\n";
            continue;
        }
        value += c;
    }
    return value;
}

std::string LoginItem::fileText(const std::string& executable) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Tarvello\n"
           "Comment=Keyboard launcher\n"
           "Exec=" +
           execArgument(executable) +
           "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

} // namespace tarvello
