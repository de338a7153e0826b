#pragma once
// The "[Desktop Entry]" group of a freedesktop ".desktop" file: what the program
// needs to list an application and show its name.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tarvello {

struct DesktopEntry {
    std::string type;                                  // "Application", "Link", …
    std::string name;                                  // Name=
    std::map<std::string, std::string> localizedNames; // Name[xx]= by its locale tag
    std::string exec;                                  // Exec= as written
    bool noDisplay = false;
    bool hidden = false;

    // Nothing when the text has no "[Desktop Entry]" group.
    static std::optional<DesktopEntry> parse(std::string_view text);
    // Reads a regular file only, and at most 256 KiB of it, so that a pipe or
    // device carrying the name never blocks the reader.
    static std::optional<DesktopEntry> read(const std::string& path);

    // The name for a POSIX locale ("de_DE.UTF-8@euro"): the best Name[…] by the
    // desktop-entry matching order (lang_COUNTRY@MODIFIER, lang_COUNTRY,
    // lang@MODIFIER, lang), else Name=.
    std::string displayName(std::string_view locale) const;
    // An application the menus show: Type=Application, neither NoDisplay nor Hidden.
    bool isShownApplication() const;

    // The one test of whether a file is an application: its name ends with
    // ".desktop" (case-sensitive) and it is a regular file (through a link, if it
    // is one) whose entry is a shown application.
    static bool isApplicationEntry(const std::string& path);
};

} // namespace tarvello
