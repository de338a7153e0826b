#pragma once
// What the desktop does with addresses and files on the user's behalf.

#include "Actions/Reason.h"

#include <functional>
#include <optional>
#include <string>

namespace tarvello {

class Workspace {
public:
  // Gets why nothing was opened: none when no program to hand it to was found (no file
  // opener, no browser), else what the opener printed or why it could not start. Called on
  // the main thread, only on a failure, and possibly after the call that opened returned.
  using Failed = std::function<void(const std::optional<Reason>& reason)>;

  virtual ~Workspace() = default;

  // Opens a web (or other) address with the user's preferred program.
  virtual void openUrl(const std::string& url, Failed failed) = 0;
  // Opens a file or folder with its default program.
  virtual void openPath(const std::string& path, Failed failed) = 0;
  // Shows the file selected in the file manager; opens its folder when no file manager
  // takes the request.
  virtual void reveal(const std::string& path) = 0;
};

} // namespace tarvello
