#pragma once
// Opening and revealing through the desktop: addresses and files go to the desktop's opener,
// xdg-open, started and watched so that its refusal ("no method available") is told with its
// message; where there is no xdg-open, to QDesktopServices (which tells only whether it found a
// program to hand them to). Revealing through the file manager's
// org.freedesktop.FileManager1 ShowItems call on the session bus, falling back to opening the
// file's folder when no file manager answers in time. The call never waits on the main thread:
// its answer, or the end of the wait, comes through the event loop. A ".desktop" file is
// revealed, never opened: some desktops' openers would run it.

#include "Platform/Workspace.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarvello {

class ProcessStarter;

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

    struct Opener {
        // Starts and watches xdg-open; none: addresses and files go to QDesktopServices.
        std::shared_ptr<ProcessStarter> starter;
        // The opener's environment ("NAME=value"); xdg-open is looked for along its PATH.
        std::vector<std::string> environment;
    };

    QtWorkspace();
    explicit QtWorkspace(Reveal reveal, Opener opener = {});

    void openUrl(const std::string& url, Failed failed) override;
    void openPath(const std::string& path, Failed failed) override;
    void reveal(const std::string& path) override;

  private:
    // Hands `target` (a path or an address) to xdg-open; false when there is none to hand it to.
    bool startOpener(const std::string& target, Failed failed);

    Reveal reveal_;
    Opener opener_;
};

} // namespace tarvello
