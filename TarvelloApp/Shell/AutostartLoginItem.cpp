/*
 * Turns open-at-login on and off by writing or deleting one desktop entry, and keeps no flag of
 * its own: the file's presence is the whole state. Switching on builds the entry's text around the
 * quoted executable path, creates the folder and then writes the file. Either way the result is
 * read back from the disk, so a caller learns what is there and not what was attempted.
 */
#include "Shell/AutostartLoginItem.h"

#include "Localization/Localization.h"
#include "Support/FileIO.h"
#include "Support/Paths.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace tarvello {

namespace {

// An Exec value that starts exactly `path`: quoted, with the characters the desktop-entry
// rules reserve inside quotes escaped.
std::string quotedExec(const std::string& path) {
    std::string quoted = "\"";
    for (char c : path) {
        // One backslash escapes inside the quotes; the file's own escaping doubles it.
        if (c == '\\') {
            quoted += "\\\\\\\\";
            continue;
        }
        // Each of these characters gets two backslashes in front: a$b is written as a\\$b, which
        // the file's string rules read as a\$b and the Exec quoting then as a$b.
        if (c == '"' || c == '`' || c == '$') {
            quoted += "\\\\";
        }
        quoted += c;
    }
    quoted += "\"";
    return quoted;
}

} // namespace

AutostartLoginItem::AutostartLoginItem(std::string autostartFolder, std::string executable)
    : folder_(std::move(autostartFolder)), executable_(std::move(executable)) {}

AutostartLoginItem AutostartLoginItem::forThisUser() {
    std::error_code error;
    // When the link cannot be read, the entry falls back to the bare name "tarvello", which has to
    // be found through the session's PATH.
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return AutostartLoginItem(paths::xdgConfigHome() + "/autostart", error ? "tarvello" : executable.string());
}

std::string AutostartLoginItem::desktopEntry() const {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Tarvello\n"
           "Comment=Keyboard launcher\n"
           "Exec=" +
           quotedExec(executable_) +
           "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool AutostartLoginItem::set(bool enable) const {
    if (enable) {
        auto failure = fileio::createFolders(folder_, 0700);
        if (!failure) {
            failure = fileio::writeAtomically(filePath(), desktopEntry(), 0644);
        }
        if (failure) {
            std::fprintf(stderr, "Tarvello login item: %s\n", failure->c_str());
        }
    } else {
        std::error_code error;
        // Removing a file that is not there sets no error, so switching off twice stays silent.
        std::filesystem::remove(filePath(), error);
        if (error) {
            std::fprintf(stderr, "Tarvello login item: %s\n", error.message().c_str());
        }
    }
    return isEnabled();
}

bool AutostartLoginItem::isEnabled() const { return fileio::exists(filePath()); }

std::string AutostartLoginItem::note() {
    return l10n::tr("Tarvello could not write its autostart file. Check that ~/.config/autostart can be written to, "
                    "then try again.");
}

} // namespace tarvello
