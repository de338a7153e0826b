#pragma once
// The "[Desktop Entry]" group of a freedesktop ".desktop" file: what the program
// needs to list an application and show its name.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tarvello {

struct DesktopEntry {
    std::string type;                              // "Application", "Link", …
    std::string name;                              // Name=
    std::map<std::string, std::string> localizedNames; // Name[xx]= by its locale tag
    std::string exec;                              // Exec= as written
    bool noDisplay = false;
    bool hidden = false;

    // Nothing when the text has no "[Desktop Entry]" group.
    static std::optional<DesktopEntry> parse(std::string_view text);
    static std::optional<DesktopEntry> read(const std::string& path);

    // The name for a POSIX locale ("de_DE.UTF-8@euro"): the best Name[…] by the
    // desktop-entry matching order (lang_COUNTRY@MODIFIER, lang_COUNTRY,
    // lang@MODIFIER, lang), else Name=.
    std::string displayName(std::string_view locale) const;
    // An application the menus show: Type=Application, neither NoDisplay nor Hidden.
    bool isShownApplication() const;
};

} // namespace tarvello
