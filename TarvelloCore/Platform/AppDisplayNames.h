#pragma once
// The name the desktop shows for an application, looked up by the path of the
// file that describes it (a ".desktop" file on Linux), and what the application is.

#include <memory>
#include <optional>
#include <string>

namespace tarvello {

class AppDisplayNames {
  public:
    // An application's row: its display name and a short description of what it is
    // (empty when the file gives none).
    struct Label {
        std::string name;
        std::string description;
    };

    virtual ~AppDisplayNames() = default;
    // The display name, or nothing when the file gives none or cannot be read.
    virtual std::optional<std::string> displayName(const std::string& path) const = 0;
    // The display name with the description, read once; nothing when there is no display
    // name. By default the display name alone.
    virtual std::optional<Label> label(const std::string& path) const;

    // The platform's implementation, following the user's language.
    static std::unique_ptr<AppDisplayNames> system();
};

} // namespace tarvello
