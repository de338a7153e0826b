#pragma once
// Open-at-login through the XDG autostart file "tarvello.desktop" in the user's autostart
// folder (~/.config/autostart). There is no approval step here: the answer is simply
// whether the file is there afterwards.

#include <string>

namespace tarvello {

class AutostartLoginItem {
  public:
    // `autostartFolder` is the folder the desktop session reads; `executable` the program
    // that the file starts.
    AutostartLoginItem(std::string autostartFolder, std::string executable);
    // $XDG_CONFIG_HOME/autostart and this process's own executable.
    static AutostartLoginItem forThisUser();

    std::string filePath() const { return folder_ + "/tarvello.desktop"; }
    // Writes or removes the file; answers whether open-at-login is on afterwards.
    bool set(bool enable) const;
    bool isEnabled() const;
    // Why it did not come on.
    static std::string note();
    // The file's text.
    std::string desktopEntry() const;

  private:
    std::string folder_;
    std::string executable_;
};

} // namespace tarvello
