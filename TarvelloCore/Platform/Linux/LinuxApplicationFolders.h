#pragma once
// Application folders on Linux: the XDG "applications" folders that hold .desktop files.
//   "/System/Applications" → each $XDG_DATA_DIRS/applications (the distribution's own)
//   "/Applications"        → the system-wide Flatpak and Snap exports
//   "~/Applications"       → $XDG_DATA_HOME/applications and the user's Flatpak exports

#include "Platform/ApplicationFolders.h"

#include <functional>
#include <string>
#include <vector>

namespace tarvello {

class LinuxApplicationFolders final : public ApplicationFolders {
  public:
    struct Environment {
        std::string home;        // the home folder
        std::string xdgDataHome; // $XDG_DATA_HOME as set ("" when unset)
        std::string xdgDataDirs; // $XDG_DATA_DIRS as set ("" when unset)
    };

    explicit LinuxApplicationFolders(Environment environment);
    // From this process's environment.
    static LinuxApplicationFolders fromEnvironment();

    std::optional<std::vector<std::string>> foldersFor(std::string_view root) const override;

    // What a portable name stands for, in the words of this system, for the settings window:
    // "Flatpak and Snap applications", "System applications (/usr/share/applications, …)", with
    // " — none on this computer" where no folder behind it exists (`exists` tells); nullopt for
    // any other root. Localised; the home folder shown as "~".
    std::optional<std::string> describe(std::string_view root,
                                        const std::function<bool(const std::string&)>& exists) const;

  private:
    std::string home_;
    std::string dataHome_;              // $XDG_DATA_HOME or ~/.local/share
    std::vector<std::string> dataDirs_; // $XDG_DATA_DIRS or /usr/local/share:/usr/share
};

} // namespace tarvello
