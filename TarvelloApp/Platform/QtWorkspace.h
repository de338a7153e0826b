#pragma once
// Opening and revealing through the desktop: addresses and files with QDesktopServices (the
// user's default programs, as xdg-open chooses them); revealing through the file manager's
// org.freedesktop.FileManager1 ShowItems call on the session bus, falling back to opening the
// file's folder when no file manager answers.

#include "Platform/Workspace.h"

namespace tarvello {

class QtWorkspace final : public Workspace {
public:
    void openUrl(const std::string& url) override;
    void openPath(const std::string& path) override;
    void reveal(const std::string& path) override;
};

} // namespace tarvello
