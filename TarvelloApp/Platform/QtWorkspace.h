#pragma once
// Opening and revealing through the desktop: addresses and files with QDesktopServices (the
// user's default programs, as xdg-open chooses them); revealing through the file manager's
// org.freedesktop.FileManager1 ShowItems call on the session bus, falling back to opening the
// file's folder when no file manager answers in time. The call never waits on the main thread:
// its answer, or the end of the wait, comes through the event loop.

#include "Platform/Workspace.h"

#include <chrono>
#include <functional>
#include <string>

namespace tarvello {

class QtWorkspace final : public Workspace {
  public:
    struct Reveal {
        // The bus the file manager is asked on: the session bus when empty, else a bus address.
        std::string busAddress;
        // How long the file manager has to answer before the folder is opened instead.
        std::chrono::milliseconds limit{500};
        // Opens the folder when no file manager answered; openPath when empty.
        std::function<void(const std::string& folder)> openFolder;
    };

    QtWorkspace();
    explicit QtWorkspace(Reveal reveal);

    bool openUrl(const std::string& url) override;
    bool openPath(const std::string& path) override;
    void reveal(const std::string& path) override;

  private:
    Reveal reveal_;
};

} // namespace tarvello
