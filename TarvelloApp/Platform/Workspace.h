#pragma once
// What the desktop does with addresses and files on the user's behalf.

#include <string>

namespace tarvello {

class Workspace {
public:
    virtual ~Workspace() = default;

    // Opens a web (or other) address with the user's preferred program. False when no program
    // to hand it to was found (no browser).
    virtual bool openUrl(const std::string& url) = 0;
    // Opens a file or folder with its default program. False when no program to hand it to was
    // found (no file opener).
    virtual bool openPath(const std::string& path) = 0;
    // Shows the file selected in the file manager; opens its folder when no file manager
    // takes the request.
    virtual void reveal(const std::string& path) = 0;
};

} // namespace tarvello
