#pragma once
// The applications installed as ".desktop" files in the XDG application folders, by desktop-file
// id, and the one rule that tells which of them a window on the desktop belongs to. The folders
// are read again only when one of them changed. Not thread-safe: one owner uses it.

#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvello {

class DesktopApplications {
  public:
    struct Application {
        std::string id;   // the desktop-file id ("org.gnome.Nautilus", "kde4-kate")
        std::string name; // its name in the locale
        friend bool operator==(const Application&, const Application&) = default;
    };

    // `folders` in order of precedence: an id in an earlier folder hides the same id in a later
    // one. `locale` in POSIX form ("de_DE.UTF-8"), for the names.
    DesktopApplications(std::vector<std::string> folders, std::string locale);
    // The XDG application folders and the locale of messages of this process's environment.
    static DesktopApplications fromEnvironment();

    // The application a window belongs to, from the desktop id of its process (`processId`, as
    // the launcher left it), else from its WM_CLASS (`instance`, `windowClass`): the entry whose
    // StartupWMClass is the class or the instance, else the entry whose id is one of them, else
    // the entry whose id's last dot-separated part is one of them ("org.xfce.mousepad" for a
    // window of class "Mousepad"), case ignored. Nothing when it belongs to no application the
    // menus show.
    std::optional<Application> match(const std::optional<std::string>& processId, std::string_view instance,
                                     std::string_view windowClass);

    // The file names the programs of the entry `id` go by: the program its Exec starts (through
    // `env` or a shell's "exec", StartedProgram) and its
    // TryExec program, each as named and as the file it is once links are followed (a bare
    // name looked for along the colon-separated `searchPath`). A process whose executable has
    // one of these names runs that application. None for an id no entry has.
    std::vector<std::string> programNames(const std::string& id, std::string_view searchPath);
    // The arguments the entry `id`'s Exec gives the program it starts whatever it opens
    // (StartedProgram). Nothing for an id no entry has or an Exec that cannot be read.
    std::optional<std::vector<std::string>> fixedArguments(const std::string& id);
    // Whether the command line of a process can tell one the entry `id` started from another
    // program's (StartedProgram::commandLineTellsIt). False for an id no entry has.
    bool commandLineTells(const std::string& id);

  private:
    struct Entry {
        std::string name;
        std::string startupWMClass;
        std::string exec;    // Exec= as written
        std::string tryExec; // TryExec= as written
        bool shown = false;
    };
    // Reads the folders again when one of them (or a folder inside) was changed, made or removed.
    void refresh();
    void readFolder(const std::string& folder, const std::string& idPrefix, int depth);
    std::optional<Application> shown(const std::string& id) const;

    std::vector<std::string> folders_;
    std::string locale_;
    std::map<std::string, Entry> entries_;                 // by desktop-file id
    std::vector<std::pair<std::string, timespec>> stamps_; // each folder read and its change time
    bool read_ = false;
};

} // namespace tarvello
