#pragma once
// Applications on Linux are ".desktop" files. This reads the "[Desktop Entry]"
// group of one, and is the one test of whether a file is an application and the
// one source of its display name.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tarvello {

struct DesktopEntry {
    std::string type;                                         // "Application", "Link", …
    std::string name;                                         // Name=
    std::map<std::string, std::string> localizedNames;        // Name[xx]= by its locale tag
    std::string genericName;                                  // GenericName= ("Web Browser")
    std::map<std::string, std::string> localizedGenericNames; // GenericName[xx]=
    std::string comment;                                      // Comment= (one line on what it does)
    std::map<std::string, std::string> localizedComments;     // Comment[xx]=
    std::string exec;                                         // Exec= as written
    std::string tryExec;                                      // TryExec= (a program that must be there)
    std::string path;                                         // Path= (the folder the program starts in)
    bool terminal = false;                                    // Terminal= (a console program)
    std::string startupWMClass;                               // StartupWMClass= (its windows' WM_CLASS)
    bool noDisplay = false;
    bool hidden = false;

    // Nothing when the text has no "[Desktop Entry]" group.
    static std::optional<DesktopEntry> parse(std::string_view text);
    // Reads a regular file only (never blocks on a pipe that carries the name).
    static std::optional<DesktopEntry> read(const std::string& path);

    // The name for a POSIX locale ("de_DE.UTF-8@euro"): the best Name[…] by the
    // desktop-entry matching order (lang_COUNTRY@MODIFIER, lang_COUNTRY,
    // lang@MODIFIER, lang), else Name=.
    std::string displayName(std::string_view locale) const;
    // What the application is, for a line under its name: Comment=, else GenericName=,
    // each localised like the name; empty when the entry has neither.
    std::string description(std::string_view locale) const;
    // An application the menus show: Type=Application, neither NoDisplay nor Hidden.
    bool isShownApplication() const;
    // Whether the program TryExec names is there: true without TryExec, else whether it is
    // an executable file (a bare name looked for along the colon-separated `searchPath`, as
    // DesktopExec::findProgram does). The menus leave out an entry whose program is not.
    bool isInstalled(std::string_view searchPath) const;

    // True when the name ends with ".desktop" in any case: a file that some desktops' openers
    // run when asked to open it, so that it is never handed to one.
    static bool hasLauncherName(std::string_view path);
    // True when the name ends with ".desktop" (case-sensitive) and the file (through a
    // link, if it is one) is a regular file that is a shown application whose TryExec
    // program, if it names one, is found along `searchPath`.
    static bool isApplicationEntry(const std::string& path, std::string_view searchPath);
    // The same along the program's own PATH.
    static bool isApplicationEntry(const std::string& path);
};

} // namespace tarvello
