#pragma once
// The name the desktop shows for an application, looked up by the path of the
// file that describes it (a ".desktop" file on Linux).

#include <memory>
#include <optional>
#include <string>

namespace tarvello {

class AppDisplayNames {
  public:
    virtual ~AppDisplayNames() = default;
    // The display name, or nothing when the file gives none or cannot be read.
    virtual std::optional<std::string> displayName(const std::string& path) const = 0;

    // The platform's implementation, following the user's language.
    static std::unique_ptr<AppDisplayNames> system();
};

} // namespace tarvello
