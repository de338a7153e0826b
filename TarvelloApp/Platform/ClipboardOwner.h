#pragma once
// Which application made the clipboard's current content, asked of the windowing system: on
// Linux an application is named as the front application is (see FrontApplication.h).

#include "Platform/ApplicationNames.h"

#include <optional>
#include <string>

namespace tarvello {

class ClipboardOwner {
  public:
    virtual ~ClipboardOwner() = default;

    // The identifier of the application owning the clipboard's content; nothing when the
    // clipboard has no owner or no window of the owner names an application.
    virtual std::optional<std::string> application() const = 0;
    // The same application with every name it goes by; by default its identifier alone.
    virtual std::optional<ApplicationNames> names() const {
        auto id = application();
        if (!id) return std::nullopt;
        return ApplicationNames::of(std::move(*id));
    }
};

} // namespace tarvello
